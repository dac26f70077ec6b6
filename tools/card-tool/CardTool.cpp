/*
 * Implements a command-line tool with three subcommands, chosen by RunCardTool: make, show and
 * face. make turns options into a CardFile::Contents (a text block, an encoded photo and
 * fingerprint data) and writes it with CardFile::write. show reads a card file back, picks a
 * decoder from CardText::kindOf, and prints "key: value" lines. face saves a SyntheticFace
 * picture. The FieldSpec tables link option names to text-block fields for each layout; make
 * registers every option name from all three tables, then rejects any that the chosen layout
 * lacks. Exit codes are 0 on success, 2 for bad arguments, and 1 mostly for files that cannot be
 * read or written.
 */
#include "CardTool.h"

#include "AllIdLookup.h"
#include "CardFile.h"
#include "CardNumber.h"
#include "CardText.h"
#include "ForeignerCard.h"
#include "Gbk.h"
#include "PermitCard.h"
#include "ProgramFolder.h"
#include "ResidentCard.h"
#include "SyntheticFace.h"
#include "WltCodec.h"

#include <QCommandLineParser>
#include <QFile>
#include <QImage>
#include <QLibrary>

#include <vector>

namespace {

// This is the only help text. It goes to stdout with exit code 0 for help, and to stderr with exit
// code 2 for an unknown or missing command, so option changes in make, show or face need a
// matching edit here.
const char* const Usage = R"(usage:
  idvera-card make [field options] [--photo IMAGE|synthetic:N] [--fp1 CODE:QUALITY] [--fp2 CODE:QUALITY]
                   [--fp-length N] [--text-block FILE] [--byte OFFSET=VALUE]... -o FILE.id2
  idvera-card show FILE.id2 [--db DATABASE]
  idvera-card face N -o IMAGE.png

Resident card fields: --name --sex --nation --birth --address --id --issuer --begin --end
  (dates yyyymmdd, the end date also 长期; sex 1 or 2; nation two digits).
Foreigner's card (--foreign): --english-name --sex --id --nationality --chinese-name --begin --end
  --birth --card-version --issuer-code --card-type (default I).
Residence permit of Hong Kong, Macao and Taiwan residents (--permit): the resident card's fields
  without --nation, and --pass-number (9 characters) --issue-count (2 digits); kind J at byte 248.
Values are written as given, unchecked, so that faulty cards can be made; a value longer than its
field is cut (with a warning). Fields not given are blank. --text-block FILE starts from a raw
256-byte text block instead of a blank one (given fields are written over it); --byte OFFSET=VALUE
then sets single bytes of the text block (decimal or 0x.. numbers), e.g. --byte 249=1.

Card file (.id2): text block (256 bytes), photo (1024 bytes), then the fingerprint data.
  Photo: --photo scales a JPEG/PNG (or synthetic:N, a drawn face) to 102 x 126 and encodes it in
  our 1024-byte photo format; without --photo the photo area is zero.
Fingerprint data: two 512-byte records, record 1 (--fp1) in bytes 0-511, record 2 (--fp2) in
  512-1023; a record not given is zero. In a record: byte 0 'C' (0x43), byte 5 the finger position
  code (11-15 right thumb to little finger, 16-20 left), byte 6 the quality (not 0: record
  present; the program tests bytes 6 and 518 of the data), the other bytes a pattern derived
  from the finger code. --fp-length N cuts or zero-pads the data to N bytes (0 or 1: a card
  without fingerprints as the reader reports it).

show prints one "key: value" line per field, UTF-8, as the program decodes and shows them;
  check: is the card number suffix (empty for a sound number); --db DATABASE adds region: from
  the database's AllID table.
)";

// option is the long option name without dashes. field carries the offset and the width in
// characters (chars) of that field in the text block.
struct FieldSpec {
    const char* option;
    CardText::Field field;
};

// The table order is the order in which make blanks and then fills the fields, so a later field
// that overlaps an earlier one wins.
constexpr FieldSpec ResidentFields[] = {
    {"name", ResidentCard::Name},     {"sex", ResidentCard::Sex},         {"nation", ResidentCard::Nation},
    {"birth", ResidentCard::Birth},   {"address", ResidentCard::Address}, {"id", ResidentCard::Number},
    {"issuer", ResidentCard::Issuer}, {"begin", ResidentCard::Begin},     {"end", ResidentCard::End},
};

// The permit layout has no nation field but adds pass-number and issue-count. Its card-type byte
// is written separately in make, not through an option.
constexpr FieldSpec PermitFields[] = {
    {"name", PermitCard::Name},
    {"sex", PermitCard::Sex},
    {"birth", PermitCard::Birth},
    {"address", PermitCard::Address},
    {"id", PermitCard::Number},
    {"issuer", PermitCard::Issuer},
    {"begin", PermitCard::Begin},
    {"end", PermitCard::End},
    {"pass-number", PermitCard::PassNumber},
    {"issue-count", PermitCard::IssueCount},
};

constexpr FieldSpec ForeignerFields[] = {
    {"english-name", ForeignerCard::EnglishName},
    {"sex", ForeignerCard::Sex},
    {"id", ForeignerCard::Number},
    {"nationality", ForeignerCard::Nationality},
    {"chinese-name", ForeignerCard::ChineseName},
    {"begin", ForeignerCard::Begin},
    {"end", ForeignerCard::End},
    {"birth", ForeignerCard::Birth},
    {"card-version", ForeignerCard::CardVersion},
    {"issuer-code", ForeignerCard::IssuerCode},
    {"card-type", ForeignerCard::CardType},
};

// Accepts decimal, or hex after a 0x prefix in either case: "249" gives 249 and "0X1f" gives 31.
// Any other character makes it return false, and *value is assigned either way.
bool parseNumber(const QString& s, int* value)
{
    bool ok = false;
    *value = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
    return ok;
}

// Scales the picture so it covers 102 x 126 and keeps its aspect, then crops the middle. A 200 x
// 200 source scales by max(102/200, 126/200) = 0.63 to 126 x 126 and is cut from x = 12. Rows are
// copied one by one because a 306-byte RGB888 line is padded in QImage, while WltCodec::encode
// takes the pixels packed, 102 * 126 * 3 bytes.
QByteArray encodePhoto(const QImage& source)
{
    const QImage scaled = source.scaled(102, 126, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage rgb = scaled.copy((scaled.width() - 102) / 2, (scaled.height() - 126) / 2, 102, 126)
                           .convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> pixels;
    pixels.reserve(102 * 126 * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.insert(pixels.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 102 * 3);
    const std::vector<unsigned char> wlt = WltCodec::encode(pixels.data());
    return QByteArray(reinterpret_cast<const char*>(wlt.data()), qsizetype(wlt.size()));
}

// "synthetic:" is 10 characters, so "synthetic:7" draws face 7. Anything else is taken as a file
// path, and QImage detects its format.
bool loadPhoto(const QString& what, QImage* image, QString* error)
{
    if (what.startsWith(QLatin1String("synthetic:"))) {
        int seed = 0;
        if (!parseNumber(what.mid(10), &seed)) {
            *error = QStringLiteral("--photo synthetic:N needs a number");
            return false;
        }
        *image = SyntheticFace(seed);
        return true;
    }
    if (!image->load(what)) {
        *error = QStringLiteral("cannot load the picture %1").arg(what);
        return false;
    }
    return true;
}

// "11:80" gives finger code 11 and quality 80. Both numbers go through parseNumber, so "0xB:0x50"
// is the same record. Anything outside 0-255 is refused before CardFile::makeFingerprintRecord is
// reached.
bool parseFinger(const QString& value, QByteArray* record, QString* error)
{
    const QStringList parts = value.split(':');
    int code = 0, quality = 0;
    if (parts.size() != 2 || !parseNumber(parts[0], &code) || !parseNumber(parts[1], &quality) || code < 0 ||
        code > 255 || quality < 0 || quality > 255) {
        *error = QStringLiteral("a fingerprint record is CODE:QUALITY, each 0-255: %1").arg(value);
        return false;
    }
    *record = CardFile::makeFingerprintRecord(code, quality);
    return true;
}

// The order of steps matters. The layout is checked first, then the text block is built (from a
// file or blank), then the permit kind byte and the given fields go in, then the --byte pokes,
// which can override all of them, then the photo and the fingerprints, and last --fp-length.
int make(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser p;
    // All three tables share the same parser, so names such as sex or id are registered only once.
    QStringList fieldNames;
    for (const FieldSpec& f : ResidentFields)
        fieldNames << f.option;
    for (const FieldSpec& f : ForeignerFields)
        if (!fieldNames.contains(f.option))
            fieldNames << f.option;
    for (const FieldSpec& f : PermitFields)
        if (!fieldNames.contains(f.option))
            fieldNames << f.option;
    for (const QString& n : fieldNames)
        p.addOption({n, n, QStringLiteral("text")});
    p.addOption({QStringLiteral("foreign"), QStringLiteral("foreigner's card layout")});
    p.addOption({QStringLiteral("permit"), QStringLiteral("residence permit layout")});
    p.addOption({QStringLiteral("photo"), QStringLiteral("photo"), QStringLiteral("image")});
    p.addOption({QStringLiteral("fp1"), QStringLiteral("record 1"), QStringLiteral("code:quality")});
    p.addOption({QStringLiteral("fp2"), QStringLiteral("record 2"), QStringLiteral("code:quality")});
    p.addOption({QStringLiteral("fp-length"), QStringLiteral("fingerprint length"), QStringLiteral("n")});
    p.addOption({QStringLiteral("text-block"), QStringLiteral("raw text block"), QStringLiteral("file")});
    p.addOption({QStringLiteral("byte"), QStringLiteral("set a byte"), QStringLiteral("offset=value")});
    p.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("card file"), QStringLiteral("file")});
    // parse fails on unknown options and on options missing their values. Nothing is written in
    // that case.
    if (!p.parse(args)) {
        err << p.errorText() << "\n";
        return 2;
    }
    if (!p.positionalArguments().isEmpty()) {
        err << "unexpected argument: " << p.positionalArguments().first() << "\n";
        return 2;
    }
    // isSet("o") is true for -o and for --output alike, since both names belong to one option.
    if (!p.isSet("o")) {
        err << "make needs -o FILE.id2\n";
        return 2;
    }

    const bool foreign = p.isSet("foreign");
    const bool permit = p.isSet("permit");
    if (foreign && permit) {
        err << "--foreign and --permit exclude each other\n";
        return 2;
    }
    // begin and end bound the chosen table, with the resident table as the default. Every later
    // loop over the layout uses this pair.
    const FieldSpec* begin = foreign  ? std::begin(ForeignerFields)
                             : permit ? std::begin(PermitFields)
                                      : std::begin(ResidentFields);
    const FieldSpec* end = foreign  ? std::end(ForeignerFields)
                           : permit ? std::end(PermitFields)
                                    : std::end(ResidentFields);
    const char* layout = foreign ? "foreigner's card" : permit ? "residence permit" : "resident card";
    // For example, --nation with --permit stops here with exit code 2, before anything is read or
    // written.
    for (const QString& n : fieldNames) {
        const bool inLayout = std::any_of(begin, end, [&](const FieldSpec& f) { return n == f.option; });
        if (p.isSet(n) && !inLayout) {
            err << "--" << n << " is not a field of the " << layout << "\n";
            return 2;
        }
    }

    CardFile::Contents card;
    // A block of the wrong size only raises a warning. It still goes through
    // CardText::normalizedBlock before any field is written into it.
    if (p.isSet("text-block")) {
        QFile f(p.value("text-block"));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cannot read " << f.fileName() << "\n";
            return 1;
        }
        card.text = f.readAll();
        if (card.text.size() != CardFile::TextSize)
            err << "warning: the text block has " << card.text.size() << " bytes, not 256; cut or zero-padded\n";
        card.text = CardText::normalizedBlock(card.text);
    } else {
        // Every field of the layout is written with an empty value, so the fields that are not
        // given take encodeField's blank form instead of zero bytes.
        card.text = QByteArray(CardFile::TextSize, '\0');
        for (const FieldSpec* f = begin; f != end; ++f)
            CardText::encodeField(&card.text, f->field.offset, f->field.chars, {});
        if (foreign)
            CardText::encodeField(&card.text, ForeignerCard::CardType.offset, 1, u"I");
    }
    // The permit kind J is written on both paths, before the fields, so a raw block still decodes
    // as a permit.
    if (permit)
        CardText::encodeField(&card.text, PermitCard::CardType.offset, 1, u"J");
    for (const FieldSpec* f = begin; f != end; ++f) {
        if (!p.isSet(f->option))
            continue;
        // encodeField returns false when it had to cut the value. The cut value is still stored,
        // and only a warning is printed.
        if (!CardText::encodeField(&card.text, f->field.offset, f->field.chars, p.value(f->option)))
            err << "warning: --" << f->option << " is longer than its " << f->field.chars << " characters; cut\n";
    }
    // "--byte 249=1" sets text[249] to 1. The offset is checked against CardFile::TextSize, the
    // value against 0-255, and a malformed entry ends make with exit code 2.
    for (const QString& poke : p.values("byte")) {
        const QStringList kv = poke.split('=');
        int offset = -1, value = -1;
        if (kv.size() != 2 || !parseNumber(kv[0], &offset) || !parseNumber(kv[1], &value) || offset < 0 ||
            offset >= CardFile::TextSize || value < 0 || value > 255) {
            err << "--byte wants OFFSET=VALUE, offset 0-255, value 0-255: " << poke << "\n";
            return 2;
        }
        card.text[offset] = char(value);
    }

    QString error;
    if (p.isSet("photo")) {
        QImage image;
        if (!loadPhoto(p.value("photo"), &image, &error)) {
            err << error << "\n";
            return 1;
        }
        card.photo = encodePhoto(image);
    }

    // If either record is given, both 512-byte records exist, and the missing one stays all zero.
    // Record 1 always comes first in the 1024 bytes.
    if (p.isSet("fp1") || p.isSet("fp2")) {
        QByteArray r1(CardFile::RecordSize, '\0'), r2(CardFile::RecordSize, '\0');
        if ((p.isSet("fp1") && !parseFinger(p.value("fp1"), &r1, &error)) ||
            (p.isSet("fp2") && !parseFinger(p.value("fp2"), &r2, &error))) {
            err << error << "\n";
            return 2;
        }
        card.fingerprint = r1 + r2;
    }
    // left(n) cuts and append zero-pads. With --fp1 only and --fp-length 600, the data is record 1
    // followed by 88 zero bytes of record 2.
    if (p.isSet("fp-length")) {
        int n = -1;
        if (!parseNumber(p.value("fp-length"), &n) || n < 0 || n > 2049) {
            err << "--fp-length wants 0-2049\n";
            return 2;
        }
        card.fingerprint = card.fingerprint.left(n);
        card.fingerprint.append(QByteArray(n - card.fingerprint.size(), '\0'));
    }

    if (!CardFile::write(p.value("o"), card, &error)) {
        err << error << "\n";
        return 1;
    }
    Q_UNUSED(out);
    return 0;
}

// The nationality library from the program folder, when it is there, else the installed one
// (libnationality.so.1 on the system's search path).
ForeignerCard::ChineseNameLookup nationalityLookup()
{
    using Function = int (*)(const char*, char*);
    // The libraries are static, so they stay loaded after this returns and the function pointer
    // handed back stays valid. resolve loads each library on its first use. If neither one exports
    // GetChineseSName, an empty lookup is returned.
    static QLibrary own(ProgramFolder::file(QStringLiteral("nationality")));
    static QLibrary installed(QStringLiteral("nationality"), 1);
    auto fn = reinterpret_cast<Function>(own.resolve("GetChineseSName"));
    if (!fn)
        fn = reinterpret_cast<Function>(installed.resolve("GetChineseSName"));
    if (!fn)
        return {};
    return fn;
}

// The program's own words for a card of no known kind (the tool does not link the read cycle).
QString unsupportedKindMessage()
{
    return QStringLiteral("不支持的证件类型");
}

// Every field and decoded text in show is GBK bytes; they are converted here for the UTF-8 output.
QString text(const QByteArray& gbk)
{
    return Gbk::toUnicode(gbk);
}

// An empty value prints as "key:" with no trailing space. For example, a sound card number gives
// the line "check:".
void line(QTextStream& out, const char* key, const QString& value)
{
    out << key << ':';
    if (!value.isEmpty())
        out << ' ' << value;
    out << '\n';
}

// An all-zero photo, including an empty one, is "none". Otherwise it is "ok" only if
// WltCodec::decode accepts the bytes, and the decoded pixels are thrown away.
QString photoKind(const QByteArray& photo)
{
    if (photo.count('\0') == photo.size())
        return QStringLiteral("none");
    std::vector<unsigned char> rgb;
    if (WltCodec::decode(reinterpret_cast<const unsigned char*>(photo.constData()), std::size_t(photo.size()), &rgb))
        return QStringLiteral("ok");
    return QStringLiteral("unreadable");
}

// Each record is taken with CardFile::fingerprintRecord and shown as unsigned decimal
// "code:quality", for example "11:80", when CardFile::recordPresent says so.
void showFingerprints(QTextStream& out, const QByteArray& fp)
{
    line(out, "fp-length", QString::number(fp.size()));
    for (int i = 0; i < 2; ++i) {
        const QByteArray r = CardFile::fingerprintRecord(fp, i);
        const QString v =
            CardFile::recordPresent(r)
                ? QStringLiteral("%1:%2").arg(quint8(r[CardFile::FingerOffset])).arg(quint8(r[CardFile::QualityOffset]))
                : QStringLiteral("none");
        line(out, i == 0 ? "fp1" : "fp2", v);
    }
}

// The database is opened before anything is printed, so a bad --db stops show with no partial
// output.
int show(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser p;
    p.addOption({QStringLiteral("db"), QStringLiteral("database"), QStringLiteral("file")});
    if (!p.parse(args)) {
        err << p.errorText() << "\n";
        return 2;
    }
    if (p.positionalArguments().size() != 1) {
        err << "show needs one card file\n";
        return 2;
    }
    CardFile::Contents card;
    QString error;
    if (!CardFile::read(p.positionalArguments().first(), &card, &error)) {
        err << error << "\n";
        return 1;
    }
    AllIdLookup regions;
    if (p.isSet("db") && !regions.open(p.value("db"), &error)) {
        err << error << "\n";
        return 1;
    }

    const CardText::Kind kind = CardText::kindOf(card.text);
    // The kind byte is printed as two hex digits, so 7 prints "unsupported 07" after the 0x.
    if (kind == CardText::Kind::Unsupported) {
        line(out, "kind",
             QStringLiteral("unsupported 0x%1")
                 .arg(quint8(card.text[CardText::CardTypeOffset]), 2, 16, QLatin1Char('0')));
        line(out, "message", unsupportedKindMessage());
    } else if (kind == CardText::Kind::Foreigner) {
        // In this branch faulty is always printed as "no". Only the resident and permit decoders
        // report faults.
        const ForeignerInfo f = ForeignerCard::Decode(card.text);
        const ForeignerCard::Texts t = ForeignerCard::DisplayTexts(f, nationalityLookup());
        line(out, "kind", QStringLiteral("foreigner"));
        line(out, "english-name", text(f.englishName));
        line(out, "chinese-name", text(f.chineseName));
        line(out, "sex", text(t.sex));
        line(out, "sex-code", text(f.sex));
        line(out, "id", text(f.cardNumber));
        line(out, "nationality", text(f.nationality));
        line(out, "nationality-text", text(t.nationality));
        line(out, "birth", text(t.birth));
        line(out, "begin", text(t.begin));
        line(out, "end", text(t.end));
        line(out, "validity", text(t.validity));
        line(out, "issuer", text(t.issuer));
        line(out, "card-version", text(f.cardVersion));
        line(out, "issuer-code", text(f.issuerCode));
        line(out, "card-type", text(f.cardType));
        line(out, "faulty", QStringLiteral("no"));
    } else {
        // Permits and resident cards share StrInfo and ResidentCard::Texts. Decode returns the
        // faulty flag. The permit keys pass_number and issue_count use underscores, unlike the
        // make options.
        const bool permit = kind == CardText::Kind::Permit;
        StrInfo s;
        ResidentCard::Texts t;
        const bool faulty = permit ? PermitCard::Decode(card.text, &s, &t) : ResidentCard::Decode(card.text, &s, &t);
        line(out, "kind", permit ? QStringLiteral("J") : QStringLiteral("resident"));
        if (permit)
            line(out, "title", text(PermitCard::Title()));
        line(out, "name", text(s.name));
        line(out, "sex", text(t.sex));
        line(out, "sex-code", text(s.sex));
        line(out, "nation", text(t.nation));
        line(out, "nation-code", text(s.nation));
        line(out, "birth", text(t.birth));
        line(out, "birth-date", text(s.birth));
        line(out, "address", text(s.address));
        line(out, "id", text(s.id));
        line(out, "issuer", text(s.issuer));
        line(out, "begin", text(s.begin));
        line(out, "end", text(s.end));
        if (permit) {
            line(out, "pass_number", text(s.passNumber));
            line(out, "issue_count", text(s.issueCount));
        }
        line(out, "faulty", faulty ? QStringLiteral("yes") : QStringLiteral("no"));
        // The check line is printed only when the card has a number. The region line also needs
        // --db, and the lambda uses regions by reference while RegionOfFirstRegistration runs.
        if (!s.id.isEmpty()) {
            line(out, "check", text(CardNumber::CardNumberCheckText(s.id)));
            if (p.isSet("db")) {
                const auto lookup = [&](const QByteArray& code) { return regions.find(code); };
                line(out, "region", text(CardNumber::RegionOfFirstRegistration(s.id, lookup)));
            }
        }
    }
    // The photo and fingerprint lines follow every kind, unsupported cards included.
    line(out, "photo", photoKind(card.photo));
    showFingerprints(out, card.fingerprint);
    return 0;
}

// It needs exactly one number (decimal or 0x hex) and -o. QImage::save picks the picture format
// from the file's suffix.
int face(const QStringList& args, QTextStream& err)
{
    QCommandLineParser p;
    p.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("picture"), QStringLiteral("file")});
    int seed = 0;
    if (!p.parse(args) || p.positionalArguments().size() != 1 || !parseNumber(p.positionalArguments()[0], &seed) ||
        !p.isSet("o")) {
        err << "face needs a number and -o IMAGE\n";
        return 2;
    }
    if (!SyntheticFace(seed).save(p.value("o"))) {
        err << "cannot write " << p.value("o") << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunCardTool(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // The subcommand is arguments[1], and a missing one gives an empty string, which leads to the
    // usage text and exit code 2. For example, ["idvera-card", "show", "a.id2"] becomes
    // ["idvera-card show", "a.id2"] for the parser.
    const QString command = arguments.value(1);
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.value(0) + ' ' + command);  // the parsers skip the program name
    if (command == QLatin1String("make"))
        return make(rest, out, err);
    if (command == QLatin1String("show"))
        return show(rest, out, err);
    if (command == QLatin1String("face"))
        return face(rest, err);
    if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << Usage;
        return 0;
    }
    err << Usage;
    return 2;
}
