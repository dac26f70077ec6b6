// Time from the end of a read to the card message arriving at ten local WebSocket clients. The
// main window reads from a scripted reader with the program folder's photo decoder; the service
// runs as the program starts it, from the settings file; the clients live on their own thread.
//
//   QT_QPA_PLATFORM=offscreen build/bench/idvera_service_bench [cards]
#include "CardFile.h"
#include "FakeDialogs.h"
#include "ProgramFolder.h"
#include "ProgramWiring.h"
#include "ScriptedReader.h"
#include "TForm1.h"
#include "WltPhotoDecoder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
using Steady = std::chrono::steady_clock;

// The client thread writes to this and the main thread reads it; every access holds the mutex.
// Each perCard entry gets one arrival time per client, added as the message arrives.
struct Arrivals {
    QMutex mutex;
    std::vector<std::vector<Steady::time_point>> perCard;  // by sequence number
    int connected = 0;
};

// Ten clients on their own event loop, as browsers would be.
// The service refuses clients without the token of the settings file.
const char* const BenchToken = "0123456789abcdef0123456789abcdef";

// Must be moved to the client thread before open() runs there, so that the sockets are created on
// that thread and their signals are handled by its event loop, not the main one.
class Clients : public QObject {
public:
    Clients(Arrivals* arrivals, quint16 port, int count) : m_arrivals(arrivals), m_port(port), m_count(count) {}
    void open()
    {
        for (int i = 0; i < m_count; ++i) {
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(socket, &QWebSocket::connected, this, [this] {
                QMutexLocker lock(&m_arrivals->mutex);
                ++m_arrivals->connected;
            });
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
                // The arrival time is taken before the JSON is parsed, so parsing does not count
                // in the figure; messages whose type is not card are ignored.
                const auto now = Steady::now();
                const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                if (m.value(QStringLiteral("type")).toString() != QLatin1String("card"))
                    return;
                const auto n = size_t(m.value(QStringLiteral("sequence")).toInteger());
                QMutexLocker lock(&m_arrivals->mutex);
                // Grows the vector on demand, so a sequence number can arrive before the lower
                // ones without being lost.
                if (m_arrivals->perCard.size() <= n)
                    m_arrivals->perCard.resize(n + 1);
                m_arrivals->perCard[n].push_back(now);
            });
            socket->open(
                QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2").arg(m_port).arg(QLatin1String(BenchToken))));
        }
    }

private:
    Arrivals* m_arrivals;
    quint16 m_port;
    int m_count;
};

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the element at index min(size - 1, p * size) after sorting a copy; for 2000 values with
// p = 0.9 that is index 1800.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

quint16 freeLoopbackPort()
{
    // Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
    // scope, so the service can then bind that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the main thread's events in slices of up to 5 ms until done() is true or the timeout has
// passed. It returns quietly on timeout, so callers must check the result themselves.
void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Steady::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Defaults to 200 timed cards; the loop adds 10 warm-up cards on top.
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int clientCount = 10;
    QTemporaryDir home;
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    // Copies every file in the build folder, so the program folder has the decoder library, the
    // demo card and the settings.
    for (const QString& f : bin.entryList(QDir::Files))
        QFile::copy(bin.filePath(f), home.filePath(f));
    // the database and settings as shipped, not what a run from the build folder left there
    QFile::remove(home.filePath(QStringLiteral("FillInfo.ini")));
    QFile::remove(home.filePath(QStringLiteral("qlid.mdb")));
    QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), home.filePath(QStringLiteral("qlid.mdb")));
    ProgramFolder::setPath(home.path());
    const quint16 port = freeLoopbackPort();
    QFile ini(home.filePath(QStringLiteral("FillInfo.ini")));
    ini.open(QIODevice::Append);
    // Appends a Service section with the free port and the token, using CRLF line ends, so the
    // service starts on that port and accepts only clients that send the token.
    ini.write("\r\n[Service]\r\nbEnabled=1\r\nnPort=" + QByteArray::number(port) + "\r\nToken=" + BenchToken + "\r\n");
    ini.close();
    FakeDialogs dialogs;

    // Stops when the decoder library cannot be loaded, because the reads need it to decode the
    // photo.
    std::unique_ptr<WltPhotoDecoder> decoder = WltPhotoDecoder::load();
    if (!decoder) {
        std::fprintf(stderr, "photo decoder library missing in %s\n", IDVERA_BIN_DIR);
        return 1;
    }
    CardFile::Contents demo;
    CardFile::read(bin.filePath(QStringLiteral("demo/resident-zhang-wei.id2")), &demo);
    ScriptedReader reader;
    // The scripted reader hands out this same card on every read.
    reader.setCard(demo.text, demo.photo);
    ProgramRooms rooms;
    TForm1 form(&reader, decoder.get());
    std::vector<Steady::time_point> readEnds;
    // Connected before the service hears the window: this is the end of the read.
    QObject::connect(&form, &TForm1::cardRead, [&readEnds] { readEnds.push_back(Steady::now()); });
    WireProgramRooms(form, rooms);
    form.FormCreate();
    form.settings.bReadFP = false;
    form.settings.bContinueRead = false;
    // With these two settings off and the timer stopped, a read happens only on the explicit
    // Timer1Timer calls below.
    form.timer()->stop();

    Arrivals arrivals;
    QThread clientThread;
    clientThread.start();
    auto* clients = new Clients(&arrivals, port, clientCount);
    clients->moveToThread(&clientThread);
    // invokeMethod with a functor queues the call on the clients' thread, so open() runs there.
    QMetaObject::invokeMethod(clients, [clients] { clients->open(); });
    waitFor(
        [&] {
            QMutexLocker l(&arrivals.mutex);
            return arrivals.connected == clientCount;
        },
        10000);
    // Gives up when not all ten clients connected within 10 s, because the per-card wait needs
    // every client.
    if (arrivals.connected != clientCount) {
        std::fprintf(stderr, "only %d of %d clients connected on port %u\n", arrivals.connected, clientCount, port);
        return 1;
    }

    std::vector<double> firstMs;
    std::vector<double> lastMs;
    std::vector<double> everyMs;
    for (int i = 0; i < cards + 10; ++i) {
        reader.queue(ScriptedReader::StartFindIdCard, 159);
        form.Timer1Timer();  // the read
        // Taken after the read, so the new read end is readEnds[n - 1]. The code expects the
        // message for that read under sequence n: after the first read, n is 1.
        const size_t n = readEnds.size();
        waitFor(
            [&] {
                QMutexLocker l(&arrivals.mutex);
                return arrivals.perCard.size() > n && arrivals.perCard[n].size() == size_t(clientCount);
            },
            5000);
        form.Timer1Timer();  // the follow-up
        // The first 10 cards are read and waited for, but their times are not kept.
        if (i < 10)
            continue;  // warm-up
        QMutexLocker l(&arrivals.mutex);
        if (arrivals.perCard.size() <= n || arrivals.perCard[n].size() != size_t(clientCount)) {
            std::fprintf(stderr, "card %zu did not reach every client\n", n);
            return 1;
        }
        // Takes a sorted copy of the ten arrival times. The first and last give the fastest and
        // slowest client; every arrival goes into everyMs, so 200 cards give 2000 samples.
        std::vector<Steady::time_point> at = arrivals.perCard[n];
        std::sort(at.begin(), at.end());
        firstMs.push_back(ms(at.front() - readEnds[n - 1]));
        lastMs.push_back(ms(at.back() - readEnds[n - 1]));
        for (const auto& t : at)
            everyMs.push_back(ms(t - readEnds[n - 1]));
    }
    // Ends the client thread's event loop and waits for it before printing and returning.
    clientThread.quit();
    clientThread.wait();
    std::printf("cards: %d, clients: %d, photo %lld bytes\n", cards, clientCount,
                static_cast<long long>(demo.photo.size()));
    std::printf("end of read -> message at a client (all arrivals): median %.2f ms, 90th %.2f ms\n",
                percentile(everyMs, 0.5), percentile(everyMs, 0.9));
    std::printf("end of read -> message at the last of %d clients:   median %.2f ms, 90th %.2f ms, max %.2f ms\n",
                clientCount, percentile(lastMs, 0.5), percentile(lastMs, 0.9),
                *std::max_element(lastMs.begin(), lastMs.end()));
    std::printf("end of read -> message at the first client:         median %.2f ms\n", percentile(firstMs, 0.5));
    return 0;
}
