/*
 * Declares two QtTest classes whose private slots are the test functions. QueryWindowTest drives
 * the query window against a real database file. In both classes a slot named X_data supplies rows
 * that slot X then runs once each.
 */
#pragma once
#include <QObject>

#include "QueryCriteria.h"

/* Lets QueryCriteria be a QTest data column and be read back with QFETCH. */
Q_DECLARE_METATYPE(QueryCriteria)

class FilterTest : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void rejects_data();
    void rejects();
    void criteriaTexts_data();
    void criteriaTexts();
};

class QueryWindowTest : public QObject {
    Q_OBJECT
private slots:
    /* QtTest calls init before and cleanup after every test function and every data row. */
    void init();
    void cleanup();
    void holderListIsCappedAndCountsWholeTable_data();
    void holderListIsCappedAndCountsWholeTable();
    void emptyDatabase();
    void titleClicksAlternateDirection();
    void namesSortInPinyinOrder_data();
    void namesSortInPinyinOrder();
    void fileWithoutNameKeysSortsByName();
    void showAllRemovesMark();
    void residentAndForeignerLayouts();
    void permitLayout();
    void everyTextShowsWholeAtDefaultSize();
    void photoKinds_data();
    void photoKinds();
    void rowHandlerGate();
    void countsAreNotRerunOnRowChange();
    void wheelMovesCheckGrid();
    void criteria_data();
    void criteria();
    void checkTimeCriterionFiltersChecksOnly();
    void noCriteriaRemovesBothFilters();
    void filterSurvivesSortAndGoesWithShowAll();
    void refreshAfterStoreMovesToNewCard();
    void cardPictureStaysCentred();
    void missingTableIsReported();
    void criteriaDialogResets();
};
