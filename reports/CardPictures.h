#pragma once
#include "CardFaces.h"

#include <QImage>
#include <QString>

// The query window's two card pictures and the untouched copies every rendering starts from.
// They hold the last rendered holder until the next one; before that, the blank card.
class CardPictures {
public:
    CardPictures();

    const QImage& FrontTemplate() const { return m_frontTemplate; }
    const QImage& BackTemplate() const { return m_backTemplate; }
    const QImage& bgImage_Front() const { return m_front; }
    const QImage& bgImage_Back() const { return m_back; }

    void draw(const QImage& photo, const CardFaceTexts& texts);
    // Both faces in one 606 x 774 picture, front above back.
    QImage bothFaces() const;
    // Saves bothFaces() as "<cardNumber>.bmp" in the folder, replacing a file of that name; the
    // number is made a plain file name first (FileNames::fromText).
    bool exportBmp(const QString& folder, const QString& cardNumber, QString* error = nullptr) const;

private:
    QImage m_frontTemplate;
    QImage m_backTemplate;
    QImage m_permitFront;  // drawn on first use
    QImage m_permitBack;
    QImage m_front;
    QImage m_back;
};
