#pragma once
#include "CardFaces.h"
#include "RecordSource.h"
#include "ReportPage.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class CardPictures;
class Report;

// The holder's latest check, as the holder templates show it: the store's record of it.
using HolderRecord = StoredCheck;

// Consecutive chunks of 22 characters (not bytes); an empty text gives none.
QStringList SplitAddressChunks(const QString& text);
// Replaces the whole text of the named object, when the template has it.
void SetMemoText(Report& report, const QString& name, const QString& text);

namespace ReportFill {
// The latest check of that card number. False with an empty *error: the holder has no check.
bool readLatestCheck(const RecordSource& records, const QString& cardNum, HolderRecord* record,
                     QString* error = nullptr);
CardFaceTexts cardFaceTexts(const HolderRecord& record);
// A JPEG (JFIF) or BMP photo column; anything else is no photo.
QImage photoFromBlob(const QByteArray& blob);
// Fills the holder objects, renders the card faces and hands them to the template. The objects
// start from the template as loaded, so nothing of an earlier holder stays behind.
void fillHolder(Report& report, const HolderRecord& record, CardPictures& pictures, const QString& rareFont);
// The holder as it may leave the counter de-identified ([Privacy] bMaskExport): the card number
// shortened, the addresses up to their district.
HolderRecord maskedRecord(const HolderRecord& record);
// Puts the de-identified holder into pages prepared with it: the number, the addresses and card
// faces drawn anew from the masked texts. Everything else, page setup included, stays.
void maskPreparedPages(QList<ReportPage>& pages, const HolderRecord& record);
}  // namespace ReportFill
