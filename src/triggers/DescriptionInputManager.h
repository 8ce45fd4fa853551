#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace wisp {

class DescriptionInputWindow;

// Asks the user for a backup description in a small panel that stays on top
// and takes the keyboard focus. The panel starts no backup itself: the
// caller's completion callback does. The panel comes from the window factory
// the interface installs at start-up; without one a request is cancelled
// (logged) when its panel would show.
//
// Every request ends in exactly one of its callbacks: onCompletion with the
// text as typed (Confirm or Return), or onCancel (Skip, Escape, the close box,
// or a newer request arriving while this one is open). GUI thread only.
class DescriptionInputManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString& description)>;
    using Cancel = std::function<void()>;
    // Makes the panel for a request: a new top-level window, owned by the manager.
    using WindowFactory = std::function<DescriptionInputWindow*(DescriptionInputManager& manager)>;

    static DescriptionInputManager& shared();
    // Tests: close any panel (without callbacks) and drop the shared instance.
    static void resetForTesting();
    // Installs the factory every manager makes its panels with (an empty one uninstalls).
    static void installWindowFactory(WindowFactory factory);

    explicit DescriptionInputManager(QObject* parent = nullptr);
    ~DescriptionInputManager() override;

    // Stores the request and shows the panel in a later event-loop turn, with
    // the field pre-filled with `defaultDescription`. A request still open is
    // cancelled first (its onCancel runs once).
    void show(const QString& projectName, const QString& projectVersion, const QString& defaultDescription,
              Completion onCompletion, Cancel onCancel);

    // ---- published state ----
    bool isPresented() const { return m_isPresented; }
    QString descriptionText() const { return m_descriptionText; }
    QString projectName() const { return m_projectName; }
    QString projectVersion() const { return m_projectVersion; }
    QString defaultDescription() const { return m_defaultDescription; }
    void setDescriptionText(const QString& text);

    // The panel while it is shown, else null.
    DescriptionInputWindow* panel() const;

    // The panel's actions. Confirm hands the text over unchanged (also when
    // empty); cancel is Skip, Escape and the close box. Both close the panel.
    // Without an open request they do nothing.
    void confirm();
    void cancel();

    // The file name the panel shows as a preview, by the panel's own rules
    // (not the project's naming pattern): name, "_v" + version when there is
    // one, date "yyyy-MM-dd", time "HHmm", "_" + description (cut to 50
    // characters and "..." when longer), ".zip". Version and description are
    // cleaned of characters file names cannot carry.
    static QString previewFileName(const QString& projectName, const QString& projectVersion,
                                   const QString& description, const QDateTime& now);
    // The preview for the current state, now.
    QString previewFileName() const;

signals:
    void isPresentedChanged(bool presented);
    void descriptionTextChanged(const QString& text);
    void projectNameChanged(const QString& name);

private:
    enum class Outcome { Confirmed, Cancelled };
    struct Request {
        quint64 id = 0;
        Completion onCompletion;
        Cancel onCancel;
    };

    void presentWindow(quint64 requestId);
    // Ends the open request with one callback and closes its panel.
    void finish(Outcome outcome);
    void closePanel();

    bool m_isPresented = false;
    QString m_descriptionText;
    QString m_projectName;
    QString m_projectVersion;
    QString m_defaultDescription;

    std::unique_ptr<Request> m_request;
    quint64 m_nextRequestId = 1;
    QPointer<DescriptionInputWindow> m_panel;
};

} // namespace wisp
