#pragma once
#include "CardRecords.h"
#include "CardView.h"
#include "ForeignerCard.h"
#include "ReaderCommand.h"

#include <QString>
#include <functional>

class PhotoDecoder;

/// The switches of the read cycle, taken from the settings.
struct ReadCycleOptions {
    bool bContinueRead = true;
    bool bReadFP = true;
    bool bSaveSrv = true;
    bool AutoFill = false;
};

/// One poll of the reader: find, select, read, decode, show, keep the raw data, decode the photo.
class ReadCycle {
public:
    enum Result {
        Read = 1,
        ReadWithFingerprints = 2,
        ReadWithoutFingerprints = 3,
        // Continuous reading found the card just read still lying there: nothing to show or do.
        StillThere = 4,
        NoCard = -1,
        SelectFailed = -2,
        ReadFailed = -3,
        // Read, but byte 248 names no card this program reads: told, nothing shown, stored or filled.
        UnsupportedKind = -4,
        ReaderGone = -10,
    };

    ReadCycle(ReaderCommand& reader, CardView& view);

    void setPhotoDecoder(PhotoDecoder* decoder) { m_decoder = decoder; }
    /// The region and number-check line of a card number; without it the line stays empty.
    using RegionText = std::function<QByteArray(const QByteArray& cardNumber)>;
    void setRegionText(RegionText regionText) { m_regionText = std::move(regionText); }
    /// The nationality library's lookup for a foreigner's card; without it the name part is empty.
    void setCountryNames(ForeignerCard::ChineseNameLookup lookup) { m_countryNames = std::move(lookup); }
    void setOptions(const ReadCycleOptions& options) { m_options = options; }
    const ReadCycleOptions& options() const { return m_options; }
    /// Names the working files (".wlt", ".bmp", ".jpg") in the program folder.
    void setWorkFileStem(const QString& stem) { m_stem = stem; }
    QString workFile(const QString& extension) const;
    /// Removes this run's working files; each read starts without the previous read's photo.
    void removeWorkFiles() const;
    /// Removes working files that earlier runs left in the program folder (named by their start time).
    static void RemoveLeftoverWorkFiles();

    /// What the operator is told about a card whose kind byte names no card this program reads.
    static const QString& UnsupportedKindMessage();

    /// One cycle; returns a Result.
    int ReadCardOnce();

    /// The current resident card; a foreigner's card writes its birth date only.
    StrInfo strInfo;
    /// The last resident card or permit had an empty field, or the last card was of no kind
    /// this program reads: nothing of it is stored or filled.
    bool CardDataFaulty = false;
    /// The last card read was a foreigner's card.
    bool lastWasForeigner() const { return m_foreigner; }
    int absentCount() const { return m_absentCount; }

    /// The frame of the last read (lengths and text block), zero when the text was not 256 bytes.
    const unsigned char* frame() const { return m_frame; }

private:
    int runCycle();
    QByteArray textBlock() const;
    bool writeRawData(const QByteArray& cardNumber);
    void decodePhoto();

    ReaderCommand& m_reader;
    CardView& m_view;
    PhotoDecoder* m_decoder = nullptr;
    RegionText m_regionText;
    ForeignerCard::ChineseNameLookup m_countryNames;
    ReadCycleOptions m_options;
    QString m_stem;
    int m_absentCount = 0;
    int m_result = 1;
    bool m_foreigner = false;
    unsigned char m_frame[ReaderCommand::FrameSize] = {};
    QByteArray m_lastBlock;  // text block of the last new read; empty when none
};
