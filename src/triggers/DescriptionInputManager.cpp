#include "triggers/DescriptionInputManager.h"

#include "triggers/DescriptionInputWindow.h"
#include "util/Clock.h"
#include "util/LogLine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTextBoundaryFinder>

namespace wisp {

namespace {

std::unique_ptr<DescriptionInputManager>& sharedInstance()
{
    static std::unique_ptr<DescriptionInputManager> instance;
    return instance;
}

DescriptionInputManager::WindowFactory& windowFactory()
{
    static DescriptionInputManager::WindowFactory factory;
    return factory;
}

// A text made safe for a file name, the same way the panel's preview always
// did it.
QString cleanedForFileName(QString text)
{
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?')})
        text.replace(c, QLatin1Char('-'));
    text.remove(QLatin1Char('"'));
    for (const QChar c : {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|')})
        text.replace(c, QLatin1Char('-'));
    return text;
}

// The first `count` user-perceived characters (never half a surrogate pair or
// a combining sequence); the whole text when it has no more.
QString leftCharacters(const QString& text, int count, bool* cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++seen;
    }
    *cut = position < text.size();
    return text.left(position);
}

} // namespace

DescriptionInputManager& DescriptionInputManager::shared()
{
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_unique<DescriptionInputManager>();
        // An open panel goes while the application object still exists.
        static bool added = false;
        if (!added && QCoreApplication::instance()) {
            added = true;
            qAddPostRoutine([] { sharedInstance().reset(); });
        }
    }
    return *instance;
}

void DescriptionInputManager::resetForTesting() { sharedInstance().reset(); }

void DescriptionInputManager::installWindowFactory(WindowFactory factory) { windowFactory() = std::move(factory); }

DescriptionInputManager::DescriptionInputManager(QObject* parent)
    : QObject(parent)
{
}

DescriptionInputManager::~DescriptionInputManager()
{
    m_request.reset();
    // Widgets cannot outlive the application object; without one, the
    // process is ending and the window system is gone already.
    if (m_panel && QCoreApplication::instance())
        delete m_panel.data();
}

void DescriptionInputManager::show(const QString& projectName, const QString& projectVersion,
                                   const QString& defaultDescription, Completion onCompletion, Cancel onCancel)
{
    // Only one request is open at a time: the one still open (shown or about
    // to be) ends now with its own cancel, before the new one is stored.
    if (m_request)
        finish(Outcome::Cancelled);

    m_projectName = projectName;
    m_projectVersion = projectVersion;
    m_defaultDescription = defaultDescription;
    m_descriptionText = defaultDescription;
    auto request = std::make_unique<Request>();
    request->id = m_nextRequestId++;
    request->onCompletion = std::move(onCompletion);
    request->onCancel = std::move(onCancel);
    const quint64 id = request->id;
    m_request = std::move(request);
    emit projectNameChanged(m_projectName);
    emit descriptionTextChanged(m_descriptionText);

    QMetaObject::invokeMethod(this, [this, id] { presentWindow(id); }, Qt::QueuedConnection);
}

void DescriptionInputManager::presentWindow(quint64 requestId)
{
    // A request that was ended or replaced before its turn shows nothing.
    if (!m_request || m_request->id != requestId)
        return;
    closePanel();

    DescriptionInputWindow* panel = windowFactory() ? windowFactory()(*this) : nullptr;
    if (!panel) {
        logLine(QStringLiteral("No description window to ask in: the backup of ") + m_projectName +
                QStringLiteral(" is cancelled"));
        cancel();
        return;
    }
    m_panel = panel;
    connect(panel, &DescriptionInputWindow::confirmRequested, this, &DescriptionInputManager::confirm);
    connect(panel, &DescriptionInputWindow::cancelRequested, this, [this, panel] {
        // Only the panel of the open request may cancel it.
        if (m_panel == panel)
            cancel();
    });

    m_isPresented = true;
    emit isPresentedChanged(true);
    panel->present();
}

DescriptionInputWindow* DescriptionInputManager::panel() const { return m_panel.data(); }

void DescriptionInputManager::setDescriptionText(const QString& text)
{
    if (text == m_descriptionText)
        return;
    m_descriptionText = text;
    emit descriptionTextChanged(text);
}

void DescriptionInputManager::confirm() { finish(Outcome::Confirmed); }

void DescriptionInputManager::cancel() { finish(Outcome::Cancelled); }

void DescriptionInputManager::finish(Outcome outcome)
{
    if (!m_request)
        return;
    // Take the request out first: whatever the panel does while it closes, and
    // whatever the callback does (a new show() included), cannot reach it again.
    const std::unique_ptr<Request> request = std::move(m_request);
    const QString text = m_descriptionText;

    closePanel();
    const bool wasPresented = m_isPresented;
    m_isPresented = false;
    m_descriptionText.clear();
    m_projectName.clear();
    if (wasPresented)
        emit isPresentedChanged(false);
    emit descriptionTextChanged(m_descriptionText);
    emit projectNameChanged(m_projectName);

    if (outcome == Outcome::Confirmed) {
        if (request->onCompletion)
            request->onCompletion(text);
    } else if (request->onCancel) {
        request->onCancel();
    }
}

void DescriptionInputManager::closePanel()
{
    if (!m_panel)
        return;
    DescriptionInputWindow* panel = m_panel;
    m_panel = nullptr;
    panel->disconnect(this);
    panel->dismiss();
    panel->deleteLater();
}

QString DescriptionInputManager::previewFileName(const QString& projectName, const QString& projectVersion,
                                                 const QString& description, const QDateTime& now)
{
    const QDateTime local = now.toTimeZone(Clock::timeZone());
    const QString datePart = local.toString(QStringLiteral("yyyy-MM-dd"));
    const QString timePart = local.toString(QStringLiteral("HHmm"));
    const QString versionPart =
        projectVersion.isEmpty() ? QString() : QStringLiteral("_v") + cleanedForFileName(projectVersion);
    QString descriptionPart;
    if (!description.isEmpty()) {
        bool cut = false;
        const QString cleaned = cleanedForFileName(description);
        const QString head = leftCharacters(cleaned, 50, &cut);
        descriptionPart = QStringLiteral("_") + (cut ? head + QStringLiteral("...") : cleaned);
    }
    return projectName + versionPart + QLatin1Char('_') + datePart + QLatin1Char('_') + timePart + descriptionPart
        + QStringLiteral(".zip");
}

QString DescriptionInputManager::previewFileName() const
{
    return previewFileName(m_projectName, m_projectVersion, m_descriptionText, Clock::now());
}

} // namespace wisp
