/*
 * Shows one error report at a time in a modal window that is built anew for each run, and queues
 * reports from workers so they appear one after another. SetError stores the report's fields and
 * picks the message text from the code. DoModal builds the window, and OnInitDialog reads each
 * label's template text and fills it through CodeText and MessageText. QueueReport drops
 * duplicates and repeated damaged-database reports, then adds the rest to a deque. ShowWaiting
 * empties that deque only while no modal run is active; when the outermost DoModal ends with
 * reports left, the draining is deferred to a zero-delay timer.
 */
#include "ui/dialogs/RErrorDialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/messages/MessageTargets.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/QtStrings.h"
#include "ui/dialogs/ErrorTexts.h"

using platform::ui::FillTemplate;
using platform::ui::ToQString;

namespace {
// Defaults used when a control's own text is empty; the message template's four slots are filled
// in the order MessageText passes them: account, calendar, event, then message.
constexpr const char* kCodeTemplate = "%d";
constexpr const char* kMessageTemplate = "Account: %s\nCalendar: %s\nEvent: %s\n\n%s";

// Plain text keeps report fields from being read as rich-text markup, and the text stays
// selectable so the user can copy it.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

void RErrorDialog::SetError(const CStringW& accountName, RResult code, const CStringW& calendarName,
                            const CStringW& eventText) {
    code_ = code;
    accountName_ = accountName;
    calendarName_ = calendarName;
    eventText_ = eventText;
    // The message comes from the code alone; each call replaces every field, so the object holds
    // only the latest report.
    message_ = CStringW(ErrorTextForCode(code));
}

QString RErrorDialog::CodeText() const {
    return FillTemplate(codeTemplate_.isEmpty() ? kCodeTemplate : codeTemplate_, {QString::number(code_)});
}

QString RErrorDialog::MessageText() const {
    return FillTemplate(messageTemplate_.isEmpty() ? kMessageTemplate : messageTemplate_,
                        {ToQString(accountName_), ToQString(calendarName_), ToQString(eventText_), ToQString(message_)});
}

void RErrorDialog::OnInitDialog(QDialog& dialog) {
    auto* code = dialog.findChild<QLabel*>(kCodeControl);
    auto* message = dialog.findChild<QLabel*>(kMessageControl);
    // The labels were created with the default templates as their text, so these reads get the
    // templates back before setText overwrites them.
    codeTemplate_ = code->text();
    messageTemplate_ = message->text();
    code->setText(CodeText());
    message->setText(MessageText());
}

int RErrorDialog::DoModal(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QString());
    auto* outer = new QHBoxLayout(&dialog);
    auto* icon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &dialog).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    outer->addWidget(icon);
    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);
    auto* heading = PlainLabel("An Error Occurred", &dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // The starting text is the template that OnInitDialog reads back, and the object name is how
    // OnInitDialog finds this label.
    auto* code = PlainLabel(kCodeTemplate, &dialog);
    code->setObjectName(kCodeControl);
    column->addWidget(code);
    auto* message = PlainLabel(kMessageTemplate, &dialog);
    message->setObjectName(kMessageControl);
    message->setWordWrap(true);
    message->setMinimumWidth(420);
    column->addWidget(message);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    // The id passed to done is what RunModal returns and DoModal hands back.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(platform::ui::IDOK); });
    column->addWidget(ok, 0, Qt::AlignRight);
    OnInitDialog(dialog);

    // Set whether the report came directly or from the queue, so QueueReport drops later reports
    // with this code.
    if (code_ == R_E_DATABASE_CORRUPT) damageShown_ = true;
    // The depth counts nested modal runs; while it is above zero, QueueReport and ShowWaiting show
    // nothing, so no report opens inside another.
    ++modalDepth_;
    const int result = platform::ui::RunModal(dialog);
    --modalDepth_;
    // Only the outermost run schedules the waiting reports; reports queued during a nested run
    // wait until it ends.
    if (modalDepth_ == 0 && !waiting_.empty()) ScheduleWaiting();
    return result;
}

bool SameReport(const ErrorReport& a, const ErrorReport& b) {
    return a.code == b.code && a.accountGuid == b.accountGuid && a.accountName == b.accountName &&
           a.calendarName == b.calendarName && a.eventText == b.eventText;
}

platform::messages::ErrorReportSink RErrorDialog::Sink() {
    // The lambda holds only a weak pointer to the shared self pointer, which dies with this
    // object, so a report that arrives after destruction is dropped on the UI thread.
    std::weak_ptr<RErrorDialog*> weak = self_;
    return [weak](ErrorReport report) {
        platform::messages::RunOnUiThread([weak, report = std::move(report)] {
            if (auto self = weak.lock()) (*self)->QueueReport(report);
        });
    };
}

void RErrorDialog::SetAccountExists(std::function<bool(const std::string& accountGuid)> accountExists) {
    accountExists_ = std::move(accountExists);
}

void RErrorDialog::QueueReport(const ErrorReport& report, QWidget* parent) {
    // Every read of a damaged store says the same; the user needs to hear it once.
    if (report.code == R_E_DATABASE_CORRUPT && damageShown_) return;
    // Only reports still waiting are compared, so a report equal to the one now showing is queued
    // again.
    for (const ErrorReport& waiting : waiting_) {
        if (SameReport(waiting, report)) return;
    }
    waiting_.push_back(report);
    // A null parent keeps the parent that an earlier call gave.
    if (parent != nullptr) queueParent_ = parent;
    if (modalDepth_ == 0) ShowWaiting();
}

void RErrorDialog::ScheduleWaiting() {
    // After the caller of the last modal run has acted on its result.
    QTimer::singleShot(0, &timerContext_, [this] {
        // The depth is checked again because another modal run may have started before the timer
        // fired; the member context object discards the callback if this object is destroyed
        // first.
        if (modalDepth_ == 0) ShowWaiting();
    });
}

void RErrorDialog::ShowWaiting() {
    // Each report runs DoModal to its end before the next one is taken, so the reports show one
    // after another in arrival order.
    while (!waiting_.empty() && modalDepth_ == 0) {
        const ErrorReport report = waiting_.front();
        waiting_.pop_front();
        // The account may have been deleted while its report waited.
        if (!report.accountGuid.empty() && accountExists_ && !accountExists_(report.accountGuid)) continue;
        SetError(report.accountName, report.code, report.calendarName, report.eventText);
        (void)DoModal(queueParent_);
    }
}
