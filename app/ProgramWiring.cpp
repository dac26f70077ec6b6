#include "ProgramWiring.h"

#include "Alert.h"
#include "AuditLog.h"
#include "AuditRows.h"
#include "AuditTrail.h"
#include "AutoPrint.h"
#include "CardFaces.h"
#include "CardNumber.h"
#include "CardRecordOf.h"
#include "CardService.h"
#include "CardSnapshotMask.h"
#include "CardSnapshotOf.h"
#include "CentralForwarder.h"
#include "CentralSwitch.h"
#include "CentralWiring.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "FillSourcesOf.h"
#include "FingerTable.h"
#include "FingerprintCheck.h"
#include "Gbk.h"
#include "GeneralError.h"
#include "IdFprCapScanner.h"
#include "MainWindowLife.h"
#include "Nationality.h"
#include "ProgramAdminGate.h"
#include "ProgramCounterRooms.h"
#include "ProgramFolder.h"
#include "QueryWindow.h"
#include "ReportPane.h"
#include "RetentionSchedule.h"
#include "TForm1.h"
#include "TargetMarker.h"
#include "ui/AdminGate.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// Checks the database could not take: kept beside it, stored by the retry as soon as it takes
// them; the ones a previous run kept are tried at once.
void wirePendingChecks(TForm1& form, ProgramRooms& rooms)
{
    rooms.pending = std::make_unique<PendingChecks>(
        rooms.store, PendingChecks::fileBeside(ProgramFolder::file(QString::fromLatin1(CardStore::FileName))));
    QString error;
    if (!rooms.pending->load(&error))
        ShowGeneralError(error);
    rooms.pending->setErrorHandler([](const QString& text) { ShowGeneralError(text); });
    rooms.pending->setDrainedHandler([&form] {
        const QString shown = form.statusText();
        if (shown == ProgramCounterRooms::pendingStatus(StoreOutcome::Fault::Busy) ||
            shown == ProgramCounterRooms::pendingStatus(StoreOutcome::Fault::DiskFull))
            form.setStatus(QStringLiteral("待保存的记录已保存"));
    });
    rooms.pending->retry();
}

// Target setting (设置目标 and the markers) and filling (目标填充 and after each read).
void wireTargetFill(TForm1& form, ProgramRooms& rooms)
{
    rooms.platformWindows = createPlatformWindowSystem();
    rooms.windows = std::make_unique<OwnWindowsOverlay>(*rooms.platformWindows);
    rooms.recorder = std::make_unique<TargetRecorder>(*rooms.windows, form.settings);
    rooms.recorder->setMainWindow(rooms.windows->idOf(&form));
    rooms.filler = std::make_unique<TargetFiller>(*rooms.windows, form.settings);

    auto* setTargets = form.findChild<QPushButton*>(QStringLiteral("SpeedButton3"));
    QObject::connect(setTargets, &QPushButton::clicked, &form, [&form, &rooms, setTargets] {
        QString error;
        const bool on = rooms.recorder->SpeedButton3Click(setTargets->text(), &error);
        TargetMarker::showForTargetSetting(form.markers(), on, form.CardNumberPanelShown);
        setTargets->setText(on ? TargetRecorder::SaveTargetsCaption : TargetRecorder::SetTargetsCaption);
        if (!error.isEmpty())
            ShowGeneralError(error);  // the file refused the save; the mode stayed as it was
    });
    for (TargetMarker* marker : form.markers()) {
        QObject::connect(marker, &TargetMarker::dropped, &form, [&rooms](const QString& name, QPoint screenPos) {
            RunGuarded([&] { rooms.recorder->S1MouseUp(name, screenPos); });
        });
    }
    // A target application that did not answer is named on the status line. After a read the line
    // tells the read's outcome first; the failure follows once the follow-up (and the card's
    // storing) is done.
    ProgramCounterRooms* counter = rooms.counter.get();
    auto* fill = form.findChild<QPushButton*>(QStringLiteral("SpeedButton7"));
    QObject::connect(fill, &QPushButton::clicked, &form, [&form, &rooms, counter] {
        const ShownCard& card = form.shownCard();
        RunGuarded([&] { rooms.filler->SpeedButton7Click(FillKindOf(card), FillSourcesOf(card)); });
        if (const QString text = counter->fillFailure(); !text.isEmpty())
            form.setStatus(text);
    });
    QObject::connect(&form, &TForm1::followUpDone, &form, [&form, counter] {
        if (!counter->pendingFillFailure.isEmpty())
            form.setStatus(counter->pendingFillFailure);
        counter->pendingFillFailure.clear();
    });
}

// The local card service for browser counter software, when the settings switch it on. It lives
// as long as the main window and hears the window's reads, follow-ups and clears.
void wireCardService(TForm1& form, ProgramRooms& rooms)
{
    const ServiceSettings settings = ServiceSettings::load();
    if (!settings.enabled)
        return;
    auto* service = new CardService(&form);
    QString error;
    bool portInUse = false;
    if (!service->start(settings.port, settings.origins, settings.token, &error, &portInUse)) {
        // The counter works on without the service; the operator sees that pages get no cards.
        qWarning("Card service not started: %s", qPrintable(error));
        delete service;
        const QString notice =
            portInUse ? QString::fromUtf8(CardService::PortInUseNotice) : QStringLiteral("本地卡片服务未启动");
        form.setStatusNotice(notice);
        // The tray icon is made while the window is created, after this wiring.
        QTimer::singleShot(0, &form, [&form, notice] {
            if (auto* tray = form.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon")))
                tray->setToolTip(tray->toolTip() + QLatin1Char('\n') + notice);
        });
        return;
    }
    service->setReaderStateSource([&form] {
        return CardService::ReaderState{form.session().readingActive(), form.statusText()};
    });

    // The photo goes out only when this read wrote the JPEG working file afresh: a failed
    // decoding leaves the previous holder's file behind.
    struct ReadState {
        QDateTime photoWritten;
    };
    auto state = std::make_shared<ReadState>();
    auto photoStamp = [&form] { return QFileInfo(form.readCycle().workFile(QStringLiteral(".jpg"))).lastModified(); };
    QObject::connect(&form, &TForm1::cardCleared, service, [service, state, photoStamp] {
        service->clearCard();
        state->photoWritten = photoStamp();
    });
    ProgramCounterRooms* counter = rooms.counter.get();
    QObject::connect(&form, &TForm1::cardRead, service, [&form, service, state, photoStamp, counter] {
        CardSnapshot c = CardSnapshotOf(form.shownCard());
        c.fingerprints = counter->fingerprintSummary(form.reader().fingerprints());
        if (DirectSettings::maskExport())
            MaskCardSnapshot(&c);
        const QDateTime written = photoStamp();
        if (written.isValid() && written != state->photoWritten) {
            QFile photo(form.readCycle().workFile(QStringLiteral(".jpg")));
            if (photo.open(QIODevice::ReadOnly))
                c.photoJpeg = photo.readAll();
        }
        counter->lastCheck = {};
        service->publishCard(c);
    });
    QObject::connect(&form, &TForm1::followUpDone, service, [&form, &rooms, service, counter] {
        CheckSnapshot check = counter->lastCheck;
        check.fp1 = form.session().fp1();
        check.fp2 = form.session().fp2();
        if (rooms.central)
            check.station = rooms.central->station();
        service->publishCheck(check);
    });
}
}  // namespace

void WireProgramRooms(TForm1& form, ProgramRooms& rooms)
{
    InstallProgramAdminGate();
    rooms.counter = std::make_unique<ProgramCounterRooms>(form, rooms);
    form.session().setRooms(rooms.counter.get());
    form.setStoreOpener([&form, &rooms](QString* error) {
        if (!rooms.store.open(error))
            return false;
        rooms.store.EnsureSchema();
        WireCentral(form, rooms);
        // Rows refused while the purge holds the write lock wait for it (AuditRows); after the
        // window (and with it the sink) is gone, a row is written directly.
        QPointer<AuditRows> auditRows = new AuditRows(rooms.store.records(), &form);
        AuditTrail::install([&rooms, auditRows](const QString& action, const QString& detail) {
            if (auditRows) {
                auditRows->record(action, detail);
                return;
            }
            QString error;
            if (!AuditLog(rooms.store.records()).append(action, detail, &error))
                qWarning("Audit log row not written: %s", qPrintable(error));
        });
        // Records older than the kept days go daily, the first time just after the window is up;
        // on a worker, so the counter reads and stores meanwhile. A failure goes to the status line.
        auto* retention =
            new RetentionSchedule(rooms.store.records(), ProgramFolder::file(QStringLiteral("Data")), &form);
        QObject::connect(retention, &RetentionSchedule::failed, &form,
                         [&form](const QString& text) { form.setStatus(text); });
        retention->startLater();
        wirePendingChecks(form, rooms);
        return true;
    });
    rooms.store.setRecordLimitHandler([&form](const RecordLimitWarning& warning) {
        Dialogs::current().messageBox(warning.message, QString::fromUtf8(CardStore::RecordLimitCaption),
                                      Dialogs::Icon::Warning);
        form.setStatus(warning.status);
    });
    // Fingerprint verification. Swallowed: without the scanner library there is simply no comparison.
    rooms.scanner = IdFprCapScanner::load();

    wireTargetFill(form, rooms);
    wireCardService(form, rooms);
}

ProgramRooms::ProgramRooms() = default;
ProgramRooms::~ProgramRooms()
{
    // Rows written after this would go to a store that is gone.
    AuditTrail::install({});
}

void CreateQueryWindow(TForm1& form, ProgramRooms& rooms)
{
    // A store that did not open leaves the program unstarted; nothing to browse then.
    if (!rooms.store.isOpen())
        return;
    rooms.query = std::make_unique<QueryWindow>(rooms.store.records());
    QueryWindow* query = rooms.query.get();
    query->setRegionLookup(rooms.store.regionLookup());
    query->setAddressSplitter([](const QString& address) { return SplitCardLines(address); });
    query->setRareFont(Gbk::toUnicode(form.rareFontName));
    // 本机 / 中心库 only while the counter feeds the central database.
    if (const DirectSettings::Central central = DirectSettings::central(); central.enabled)
        query->centralSwitch()->setConnection(central.connection);
    query->backupView()->setCopier(
        [&rooms](const QString& target, QString* error) { return rooms.store.copyFileTo(target, error); });
    query->setTopmostRestorer([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                w->raise();
    });
    QObject::connect(query, &TFreport::generalError, query, [](const QString& text) { ShowGeneralError(text); });
    rooms.store.setRefreshHook([query](const QString& cardNumber) { query->RefreshAfterStore(cardNumber); });

    // The right half: report toolbar and preview over the same data sets.
    ReportHost host;
    host.isActiveWindow = [query] { return query->isActiveWindow(); };
    host.autoPrinting = [&form] { return form.session().autoPrinting(); };
    host.photoExportRunning = [query] { return query->PhotoExportRunning(); };
    host.shownCardNumber = [query] {
        const auto* number = query->findChild<QLabel*>(QStringLiteral("sIDNumber"));
        return number ? number->text() : QString();
    };
    host.currentEnglishName = [query] { return query->IDSet()->value(QStringLiteral("englishName")).toString(); };
    host.lastScrollTime = [query] { return query->LastScrollTime(); };
    host.records = [query] { return query->IDSet()->source(); };
    host.rareFont = [&form] { return Gbk::toUnicode(form.rareFontName); };
    host.readMenu = [] { return QString::fromLatin1(DirectSettings::reportMenu()); };
    host.maskOutput = [] { return DirectSettings::maskExport(); };
    host.writeMenu = [](const QString& item) {
        QString error;
        if (!DirectSettings::setReportMenu(item.toLatin1(), &error))
            ShowGeneralError(error);
    };
    auto* layout = new QVBoxLayout(query->previewArea());
    layout->setContentsMargins(0, 0, 0, 0);
    rooms.reports = new ReportPane(host, query->previewArea());
    layout->addWidget(rooms.reports);
    ReportPane* reports = rooms.reports;
    QObject::connect(query, &TFreport::reportRefreshRequested, reports, &ReportPane::RequestReportRefresh);
    QObject::connect(query, &TFreport::reportPreviewClearRequested, reports, &ReportPane::ClearPreview);
    reports->FormCreate();
    // 审计日志 at the end of the report toolbar, where there is room at every window size.
    if (auto* bar = reports->findChild<QToolBar*>(QStringLiteral("ToolBar1"))) {
        auto* audit = new QToolButton(bar);
        audit->setObjectName(QStringLiteral("AuditLogButton"));
        audit->setText(QStringLiteral("审计日志"));
        audit->setToolTip(QStringLiteral("查看谁在何时查询、导出、备份了数据"));
        audit->setAutoRaise(true);
        QObject::connect(audit, &QToolButton::clicked, query, [query] { query->ShowAuditLog(); });
        bar->addWidget(audit);
    }
    if (auto* life = form.findChild<MainWindowLife*>())
        life->reportDialogKind = [reports] { return reports->ReportDialogKind(); };

    // 数据查询, from the button and the tray menu: maximised and modal; reading goes on meanwhile.
    auto* open = form.findChild<QPushButton*>(QStringLiteral("SpeedButton6"));
    QObject::connect(open, &QPushButton::clicked, query, [query] {
        if (!AdminGate::pass(QStringLiteral("数据查询")))
            return;
        AuditTrail::record(QStringLiteral("打开数据查询"));
        // Where no window manager maximises, the screen's free area is the maximised size.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            query->setGeometry(screen->availableGeometry());
        query->setWindowState(query->windowState() | Qt::WindowMaximized);
        query->exec();
    });
    QObject::connect(&form, &TForm1::exiting, query, [query] {
        if (query->isVisible())
            query->reject();
    });

    // The automatic print, posted by the follow-up after a stored read.
    rooms.counter->print = [&form, query, reports] {
        auto setAutoPrinting = [&form, query](bool on) {
            form.session().setAutoPrinting(on);
            query->setAutoPrinting(on);
        };
        setAutoPrinting(form.session().autoPrinting());
        AutoPrint::Steps steps;
        steps.lastCardForeigner = [&form] { return form.shownCard().foreigner(); };
        steps.setStatusText = [&form](const QString& text) { form.setStatus(text); };
        steps.cardNumber = [&form] { return form.shownCard().number; };
        steps.moveToHolder = [query](const QString& cardNumber, QString* error) {
            // The card just stored is in the counter's own file; the central database may not have
            // it yet, or be out of reach.
            if (query->centralSwitch()->showingCentral())
                query->centralSwitch()->showLocal();
            auto openIfClosed = [error](QueryDataSet* set) { return set->isOpen() || set->open(error); };
            if (!openIfClosed(query->IDSet()) || !openIfClosed(query->TimeSet()))
                return false;
            if (query->IDSet()->locate(QStringLiteral("IDCardNum"), cardNumber))
                return true;
            // Rows held since the window last showed do not have the card just stored: read again.
            query->IDSet()->close();
            if (!openIfClosed(query->IDSet()))
                return false;
            return query->IDSet()->locate(QStringLiteral("IDCardNum"), cardNumber);
        };
        steps.showError = [](const QString& text) { ShowGeneralError(text); };
        steps.setAutoPrinting = setAutoPrinting;
        AutoPrint::handle(*reports, AutoPrint::WParam, steps);
    };
}
