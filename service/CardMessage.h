#pragma once
#include "CardSnapshot.h"

#include <QDate>
#include <QJsonObject>

/// The JSON messages of the card service (schema "service/card-message.schema.json").
/// Every message carries the schema version and a type; "card" and its "check" share a sequence
/// number so that a page can match the follow-up to the card it belongs to.
namespace CardMessage {
inline constexpr int SchemaVersion = 1;

/// Expired: today before the first day or after the last (never after for "长期");
/// null when a date cannot be read.
QJsonValue expired(const QString& validFrom, const QString& validTo, const QDate& today);

QJsonObject card(const CardSnapshot& card, const QDate& today, qint64 sequence);
QJsonObject check(const CheckSnapshot& check, qint64 sequence);
/// The display was emptied (or the service stops): pages stop showing the holder.
QJsonObject clear();
/// The answer of GET /status.
QJsonObject status(bool readingActive, const QString& statusText, int clients, bool cardShown);
}  // namespace CardMessage
