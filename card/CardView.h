#pragma once
#include "ShownCard.h"

#include <QString>

/// What the read cycle needs from the main window. No widgets here: the window implements it,
/// tests record it.
class CardView {
public:
    virtual ~CardView() = default;
    /// The status line, drawn at once.
    virtual void setStatus(const QString& text) = 0;
    /// Empties the photo, the thirteen card fields and the region line; with foreignerToo also
    /// the foreigner's photo and labels.
    virtual void clearCard(bool foreignerToo) = 0;
    /// The time the read took, "ss:zzz".
    virtual void showReadTime(const QString& text) = 0;
    /// One alert tone after the settings' sound choice.
    virtual void alert() = 0;
    /// The card just read: its view shown, its fields filled.
    virtual void showCard(const ShownCard& card) = 0;
    /// Fills the marked input boxes of the other application (automatic fill).
    virtual void fillTargets(bool foreignerCard) = 0;
    /// Loads the decoded photo into the resident or the foreigner's photo place; false when the
    /// file is no picture.
    virtual bool showPhoto(const QString& bmpFile, bool foreignerCard) = 0;
    /// A photo was shown: bring the window forward when it hides itself, arm the countdowns.
    virtual void photoShown() = 0;
    /// The reader is gone: polling stops before the cycle returns.
    virtual void stopPolling() = 0;
};
