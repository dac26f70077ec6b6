/*
 * Declares the three Qt Test fixtures for the report code: card-face drawing, the report template
 * engine, and filling, previewing and printing reports. Each private slot is one test. A slot
 * ending in _data supplies the rows for the slot of the same name without that suffix.
 */
#pragma once
#include <QObject>

/* Tests of the drawn card faces: line splitting, spacing, photo margin, fallback font, export of
   both faces and permit faces. */
class CardFacesTest : public QObject {
    Q_OBJECT
private slots:
    void splitCardLines_data();
    void splitCardLines();
    void nameAndNationRules();
    void cardNumberPitch();
    void photoMarginShowsArtwork();
    void spacedLineSpreadsNarrowCharacters();
    void exportsBothFaces();
    void fallbackFont();
    void birthNumbersClearTheirCaptions();
    void permitFaces();
};

/* Tests of the template engine: shipped and broken templates, round trips of prepared reports, PDF
   text and layout bounds. */
class ReportEngineTest : public QObject {
    Q_OBJECT
private slots:
    void shippedTemplates_data();
    void shippedTemplates();
    void badTemplates_data();
    void badTemplates();
    void loadFindAndClear();
    void preparedReportRoundTrip();
    void pdfHoldsTheTexts();
    void framesLandInsideMargins();
    void longestTextsFitTheirBoxes_data();
    void longestTextsFitTheirBoxes();
    void filledHolderTemplatesShowEveryText();
};

/* Tests of filling reports from card data, plus the preview, printing and masking paths built on
   them. */
class ReportFillTest : public QObject {
    Q_OBJECT
private slots:
    void splitAddressChunks_data();
    void splitAddressChunks();
    void statistics_data();
    void statistics();
    void holderFill();
    void toolBarStaysAtTopWhenPreviewEmptied();
    void gate_data();
    void gate();
    void foreignerRows();
    void templateChoice_data();
    void templateChoice();
    void delayedRefresh();
    void zoomAndButtons();
    void saveOpenAndExport();
    void automaticPrint();
    void printingWithoutPrinter();
    void automaticPrintHandler_data();
    void automaticPrintHandler();
    void maskedOutputs_data();
    void maskedOutputs();
};
