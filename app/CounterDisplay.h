#pragma once
#include "ShownCard.h"

#include <QString>

/// What the counter session shows: the main window implements it. No widgets here.
class CounterDisplay {
public:
    virtual ~CounterDisplay() = default;
    /// The status line, drawn at once.
    virtual void setStatus(const QString& text) = 0;
    virtual QString statusText() const = 0;
    /// Empties the photo and the card fields; with foreignerToo the foreigner's view as well.
    virtual void clearCard(bool foreignerToo) = 0;
    /// The time the read took, "ss:zzz".
    virtual void showReadTime(const QString& text) = 0;
    /// The card just read, in its view.
    virtual void showCard(const ShownCard& card) = 0;
    /// Changed texts of the card on display.
    virtual void updateCard(const ShownCard& card) = 0;
    virtual const ShownCard& shownCard() const = 0;
    /// The decoded photo in the resident or foreigner's place; false when the file is no picture.
    virtual bool showPhoto(const QString& bmpFile, bool foreignerCard) = 0;
    /// The start button's caption: 停止读卡 while reading, 开始读卡 when stopped, 建立连接 after
    /// the reader was lost.
    enum class Connection { Reading, Stopped, Lost };
    virtual void showConnection(Connection state) = 0;
    /// The buttons that need a reader (setup, target setting, fill).
    virtual void setReaderButtonsEnabled(bool enabled) = 0;
    /// The end date marked red for an expired card, white otherwise.
    virtual void markEndDate(bool expired) = 0;
    /// Closes the main window (the exit that waited for the reader).
    virtual void closeWindow() = 0;
};
