-- Tables of the shipped qlid.mdb. The program never creates them; it completes the file with
-- the views, the holder counter and older files' fingerprint columns (CardStore::EnsureSchema).
-- Card numbers compare without letter case, as the holder lookup and the refresh expect.
-- CardType is "" for a resident card, "I" for a foreigner's card, "J" for a residence permit of
-- Hong Kong, Macao and Taiwan residents, whose pass number and issue count PassNum and IssueCount hold.
-- CardTime holds local time as "yyyy-mm-dd hh:nn:ss" text, so text order is time order.
CREATE TABLE citizen (
    IDCardNum TEXT COLLATE NOCASE,
    Name TEXT,
    sex TEXT,
    Folk TEXT,
    BirthDay TEXT,
    Address TEXT,
    NewAddress TEXT,
    IssueOrgan TEXT,
    AvailabilityBegin TEXT,
    AvailabilityEnd TEXT,
    ControlNum TEXT,
    englishName TEXT,
    nation TEXT,
    Photo BLOB,
    CardType TEXT,
    PassNum TEXT,
    IssueCount TEXT
);
CREATE INDEX citizen_IDCardNum ON citizen (IDCardNum);
CREATE TABLE CardTime (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDCardNum TEXT COLLATE NOCASE,
    CardTime TEXT,
    fp1 INTEGER,
    fp2 INTEGER
);
CREATE INDEX CardTime_IDCardNum ON CardTime (IDCardNum, CardTime);
CREATE TABLE AllID (
    BM TEXT COLLATE NOCASE,
    DQ TEXT
);
CREATE INDEX AllID_BM ON AllID (BM);
