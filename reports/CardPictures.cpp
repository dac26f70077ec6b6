/*
 * Keeps the blank faces and the last rendered ones. draw renders onto m_front and m_back from the
 * standard templates, or from permit templates that are made when the first permit is drawn and
 * kept after that. bothFaces stacks the two faces, and exportBmp saves that picture.
 */
#include "CardPictures.h"

#include "CardArtwork.h"
#include "FileNames.h"

#include <QDir>
#include <QPainter>
#include <QSaveFile>

CardPictures::CardPictures()
    : m_frontTemplate(CardArtwork::blankFront()), m_backTemplate(CardArtwork::blankBack()), m_front(m_frontTemplate),
      m_back(m_backTemplate)
{
}

void CardPictures::draw(const QImage& photo, const CardFaceTexts& texts)
{
    if (!IsPermitFace(texts)) {
        DrawCardFaces(m_front, m_back, photo, texts, m_frontTemplate, m_backTemplate);
        return;
    }
    if (m_permitFront.isNull()) {
        m_permitFront = CardArtwork::blankFront(true);
        m_permitBack = CardArtwork::blankBack(true);
    }
    DrawCardFaces(m_front, m_back, photo, texts, m_permitFront, m_permitBack);
}

QImage CardPictures::bothFaces() const
{
    // The faces are scaled into fixed 606 x 387 halves whatever their own size.
    QImage both(606, 774, QImage::Format_RGB888);
    both.fill(Qt::white);
    QPainter p(&both);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, 606, 387), m_front);
    p.drawImage(QRect(0, 387, 606, 387), m_back);
    return both;
}

bool CardPictures::exportBmp(const QString& folder, const QString& cardNumber, QString* error) const
{
    QString dir = folder;
    if (!dir.endsWith(u'/') && !dir.endsWith(QDir::separator()))
        dir += u'/';
    QSaveFile file(dir + FileNames::fromText(cardNumber) + QStringLiteral(".bmp"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any old file as it was.
    if (!file.open(QIODevice::WriteOnly) || !bothFaces().save(&file, "BMP") || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
