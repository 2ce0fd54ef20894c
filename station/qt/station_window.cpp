// The station's window on Qt's model/view: RowsModel shows the station's
// rows as the station tells of their changes, ProgressDelegate paints a
// row's progress as a bar with the wizard's own text.
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "console/terminal.h"
#include "pages/progress_meter.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "station/console_view.h"
#include "station/station_window.h"

namespace station {
namespace {

// Converts from Latin-1, the string table's encoding. The rows' own texts are UTF-8 and must go
// through Utf8() instead: a letter beyond ASCII is one byte in the former and several in the
// latter, so the wrong helper garbles it.
QString LabelText(int id) { return QString::fromLatin1(platform::LoadString(id).c_str()); }
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The order is the table's order from left to right. headerData() lists its titles in the same
// order, so a new column needs a place in both, ahead of kColumnCount, which counts the columns
// before it.
enum Column { kPort, kTester, kFirmware, kProgress, kState, kColumnCount };

// What a row's progress bar shows: its percent and the wizard's text.
constexpr int kPercentRole = Qt::UserRole + 1;

// Looser than the exit status: UpToDate and AlreadyUpgraded exit with 3, not 0, yet the tester has
// the packaged version, so the table shows them in green with the same icon as Complete.
bool EndedWell(Verdict verdict) {
  return verdict == Verdict::Complete || verdict == Verdict::UpToDate || verdict == Verdict::AlreadyUpgraded;
}

// Holds no copy of the rows: each data() call reads the station's row with the same index as the
// model's row. The one state of its own is the set of ticks. The station pushes its news through
// RowAdded() and RowChanged(), which turn it into the model's signals.
class RowsModel final : public QAbstractTableModel, public StationObserver {
 public:
  explicit RowsModel(Station& station) : m_station(station) {}

  // Rows ticked in the port column, by station index. It is an ordered set, so Start all goes
  // through them from the lowest row up.
  std::set<std::size_t> included;
  std::function<void(std::size_t)> changed;  // a row's facts (the log, the summary)

  int rowCount(const QModelIndex& parent) const override {
    // Qt asks this for every cell as a parent too. A table's cells have no children, so a valid
    // parent must give 0.
    return parent.isValid() ? 0 : static_cast<int>(m_station.Rows().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumnCount; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const int ids[kColumnCount] = {res::IDS_STATION_COLUMN_PORT, res::IDS_STATION_COLUMN_TESTER,
                                          res::IDS_STATION_COLUMN_FIRMWARE, res::IDS_STATION_COLUMN_PROGRESS,
                                          res::IDS_STATION_COLUMN_STATE};
    return LabelText(ids[section]);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the port cell carries a check box. setData() accepts the same column alone, so the two
    // have to agree.
    if (index.column() == kPort) flags |= Qt::ItemIsUserCheckable;
    return flags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const auto row = static_cast<std::size_t>(index.row());
    // Also catches an invalid index: its row of -1 becomes the largest std::size_t and fails this
    // test before Rows() is indexed.
    if (row >= m_station.Rows().size()) return {};
    const Row& r = m_station.Rows()[row];
    switch (index.column()) {
      case kPort:
        if (role == Qt::CheckStateRole) return included.count(row) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole) return Utf8(r.name);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) return Utf8(r.port);
        break;
      case kTester:
        if (role == Qt::DisplayRole) return Utf8(r.serialNumber);
        break;
      case kFirmware:
        // Empty until the upgrade's process has told about its tester, and empty again once
        // BeginRun() resets the row. The cell stays blank rather than showing a text with a gap in
        // it.
        if (role == Qt::DisplayRole && !r.firmwareVersion.empty()) {
          return Utf8(platform::Format(platform::LoadString(res::IDS_STATION_VERSIONS),
                                       {r.firmwareVersion, r.packagedVersion}));
        }
        break;
      case kProgress: {
        // The row keeps its last reading after the upgrade ends, so the phase has to be tested as
        // well, or an ended row would go on showing a bar.
        const bool running = r.phase == Phase::Running && r.progress;
        // -1 is the sign to ProgressDelegate that there is no bar to draw; it then paints the
        // display text like an ordinary cell.
        if (role == kPercentRole) return running ? progress::ProgressPercent(*r.progress) : -1;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
          if (running) return Utf8(progress::ProgressText(*r.progress));
          // Before the first progress reading the cell names the stage. In the other phases it is
          // empty, though the tooltip below still gives the last stage.
          return r.phase == Phase::Running ? Utf8(r.stage) : QString();
        }
        if (role == Qt::ToolTipRole) return Utf8(r.stage);
        break;
      }
      case kState:
        if (role == Qt::DisplayRole) return StateText(r);
        if (role == Qt::ForegroundRole && r.phase == Phase::Ended) {
          // Green for the good ends, red for Failed and Unconfirmed, where the tester may not be
          // working, and amber for the rest: Cancelled, NotAdvised, NoTester and NoPort.
          // StateIcon() sorts the verdicts the same way; change both together.
          return QColor(EndedWell(r.verdict)                                                ? QColor(0, 120, 0)
                        : r.verdict == Verdict::Failed || r.verdict == Verdict::Unconfirmed ? QColor(180, 0, 0)
                                                                                            : QColor(150, 90, 0));
        }
        if (role == Qt::DecorationRole) return StateIcon(r);
        break;
      default:
        break;
    }
    return {};
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    // A tick only edits the set. It starts or cancels nothing, and an upgrade already running on
    // the row goes on.
    if (index.column() != kPort || role != Qt::CheckStateRole) return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (value.toInt() == Qt::Checked) {
      included.insert(row);
    } else {
      included.erase(row);
    }
    emit dataChanged(index, index);
    return true;
  }

  // The station's news.
  void RowAdded(std::size_t index) override {
    beginInsertRows({}, static_cast<int>(index), static_cast<int>(index));
    // New rows start out ticked, so Start all takes them unless the user unticks them. The tick is
    // set before endInsertRows(), after which the view may ask for it.
    included.insert(index);
    endInsertRows();
  }
  void RowChanged(std::size_t index) override {
    // One signal covers the row from its first to its last column, since a single piece of news
    // can alter several cells, such as stage, progress and state.
    emit dataChanged(this->index(static_cast<int>(index), 0), this->index(static_cast<int>(index), kColumnCount - 1));
    // Called after the view has been told. The dialog hooks in here to follow the log and mark its
    // summary as out of date.
    if (changed) changed(index);
  }

 private:
  static QString StateText(const Row& row) { return LabelText(StateTextId(row)); }
  static QIcon StateIcon(const Row& row) {
    QStyle* style = QApplication::style();
    if (row.phase == Phase::Running) return style->standardIcon(QStyle::SP_BrowserReload);
    // Idle, Absent and Waiting rows get a null icon, so only the text tells them apart.
    if (row.phase != Phase::Ended) return {};
    if (EndedWell(row.verdict)) return style->standardIcon(QStyle::SP_DialogApplyButton);
    if (row.verdict == Verdict::Failed || row.verdict == Verdict::Unconfirmed) {
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    }
    return style->standardIcon(QStyle::SP_MessageBoxWarning);
  }

  Station& m_station;
};

// A row's progress: a bar with the wizard's text, or the stage's text alone
// before the stage's bar starts.
class ProgressDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int percent = index.data(kPercentRole).toInt();
    // No bar for this row at present: the default painting shows the stage's text, or nothing.
    if (percent < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionProgressBar bar;
    // Two pixels free on each side keep the bars of neighbouring rows apart.
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent;
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    // The cell's own state carries over whether it is enabled or selected. State_Horizontal has to
    // be added, as a cell's option does not describe a bar's direction.
    bar.state = option.state | QStyle::State_Horizontal;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
  }
};

// User actions go straight to the station; what comes back arrives in two ways. Row news passes
// through the model at once, to the table and the log, while the buttons, the summary and a
// delayed close wait for Look() on a timer.
class StationDialog final : public QDialog {
 public:
  StationDialog(Station& station, bool watch) : m_station(station), m_model(station) {
    setWindowTitle(LabelText(res::IDS_STATION_TITLE));
    setAccessibleName(LabelText(res::IDS_STATION_TITLE));
    resize(980, 600);
    auto* layout = new QVBoxLayout(this);

    m_table = new QTableView(this);
    // The model goes in first: the header needs its columns before the progress column can get a
    // resize mode, and the selection model connected further down is created by this call.
    m_table->setModel(&m_model);
    // The view does not take ownership of a delegate, so the table is also made its parent and
    // deletes it.
    m_table->setItemDelegateForColumn(kProgress, new ProgressDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // After the call for all sections, which would otherwise overwrite this one. The progress
    // column takes whatever width the others leave.
    m_table->horizontalHeader()->setSectionResizeMode(kProgress, QHeaderView::Stretch);
    m_table->setAccessibleName(LabelText(res::IDS_STATION_TABLE));

    auto* rowButtons = new QHBoxLayout;
    const auto button = [this, rowButtons](int id, auto action) {
      auto* b = new QPushButton(LabelText(id), this);
      // The '&' marks the shortcut letter in the visible label. It is removed here so that a
      // screen reader gets the plain words: "&Stop" would be announced as "Stop".
      b->setAccessibleName(LabelText(id).remove('&'));
      connect(b, &QPushButton::clicked, this, action);
      rowButtons->addWidget(b);
      return b;
    };
    m_start = button(res::IDS_STATION_START, [this] {
      if (const auto row = Selected()) m_station.Start(*row);
    });
    m_cancel = button(res::IDS_STATION_CANCEL, [this] {
      if (const auto row = Selected()) m_station.Cancel(*row);
    });
    button(res::IDS_STATION_START_ALL, [this] {
      for (const std::size_t row : m_model.included) {
        // A ticked row whose upgrade is under way is passed over, so pressing Start all again
        // picks up only the others.
        if (m_station.Rows()[row].phase != Phase::Running) m_station.Start(row);
      }
    });
    // Unlike Start all, this pays no heed to the ticks.
    button(res::IDS_STATION_CANCEL_ALL, [this] { m_station.CancelAll(); });
    rowButtons->addStretch();

    auto* policy = new QHBoxLayout;
    const auto check = [this, policy](int id, bool checked) {
      auto* box = new QCheckBox(LabelText(id), this);
      box->setAccessibleName(LabelText(id).remove('&'));
      box->setChecked(checked);
      policy->addWidget(box);
      return box;
    };
    QCheckBox* yes = check(res::IDS_STATION_YES, station.GetPolicy().yes);
    QCheckBox* anyway = check(res::IDS_STATION_INSTALL_ANYWAY, station.GetPolicy().installAnyway);
    QCheckBox* watching = check(res::IDS_STATION_WATCH, watch);
    policy->addStretch();
    // Starts from the station's present policy and changes the two fields that have a box here, so
    // that any other setting in it survives.
    const auto setPolicy = [this, yes, anyway] {
      Policy changed = m_station.GetPolicy();
      changed.yes = yes->isChecked();
      changed.installAnyway = anyway->isChecked();
      m_station.SetPolicy(changed);
    };
    // Connected only after the boxes got their initial state, so building the window sends nothing
    // back to the station. For the same reason RunStationWindow() has to switch watching on
    // itself.
    connect(yes, &QCheckBox::toggled, this, setPolicy);
    connect(anyway, &QCheckBox::toggled, this, setPolicy);
    connect(watching, &QCheckBox::toggled, this, [this](bool on) { m_station.SetWatching(on); });

    auto* logLabel = new QLabel(LabelText(res::IDS_STATION_LOG), this);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setAccessibleName(LabelText(res::IDS_STATION_LOG));
    logLabel->setBuddy(m_log);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setAccessibleName(LabelText(res::IDS_STATION_SUMMARY));

    // A splitter arranges widgets, not layouts, so the label and the log share a plain widget as
    // its lower half.
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(logLabel);
    lowerLayout->addWidget(m_log);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(lower);
    layout->addLayout(policy);
    layout->addWidget(split, 1);
    layout->addLayout(rowButtons);
    layout->addWidget(m_summary);

    // Runs for every change on any row. The log follows at once, but only for the selected row;
    // the summary is just marked, so a burst of progress lines costs one new text per timer tick
    // at most.
    m_model.changed = [this](std::size_t row) {
      if (Selected() == row) ShowLog(row);
      m_dirty = true;
    };
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
      m_shownLog.clear();
      if (const auto row = Selected()) ShowLog(*row);
    });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Look(); });
    // Four times a second. The Start and Cancel buttons may therefore trail the station's state by
    // up to a quarter of a second.
    timer->start(250);
  }

  RowsModel& Model() { return m_model; }
  // Takes the same path as the user closing the window: with an upgrade running, closeEvent()
  // refuses and the window goes later.
  void RequestClose() { close(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!m_station.AnyRunning()) {
      // Accepting hides the dialog, and that is what lets exec() in RunStationWindow() return.
      event->accept();
      return;
    }
    // Each running upgrade ends by its own Cancel rules; the window waits.
    m_closing = true;
    // Watching stays off even if the user waits; there is no way back from here to normal work, as
    // Look() closes the window once the last upgrade has ended.
    m_station.SetWatching(false);
    m_station.CancelAll();
    m_summary->setText(LabelText(res::IDS_STATION_CLOSING));
    event->ignore();
  }
  // Qt turns the Escape key into reject(). Going through close() puts closeEvent() in charge, so
  // that Escape cannot end the dialog over a running upgrade.
  void reject() override { close(); }

 private:
  // The row of the table's current cell, or nothing while no cell is current. Callers must test it
  // before indexing Rows().
  std::optional<std::size_t> Selected() const {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    if (!current.isValid()) return std::nullopt;
    return static_cast<std::size_t>(current.row());
  }

  // Adds only the new part where it can. With "a\n" shown and "a\nb\n" in the row, just "b\n" is
  // inserted. When the shown text is no longer the beginning of the log, because a new run cleared
  // it or the size limit cut its oldest part, the whole text is set again.
  void ShowLog(std::size_t row) {
    const std::string& log = m_station.Rows()[row].log;
    if (log == m_shownLog) return;
    if (!m_shownLog.empty() && log.size() > m_shownLog.size() && log.compare(0, m_shownLog.size(), m_shownLog) == 0) {
      QTextCursor cursor(m_log->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(Utf8(log.substr(m_shownLog.size())));
    } else {
      m_log->setPlainText(Utf8(log));
    }
    m_shownLog = log;
    // Moves the widget's own cursor, which scrolls the view to the newest line; the cursor used
    // for inserting is a separate one and scrolls nothing.
    m_log->moveCursor(QTextCursor::End);
  }

  // The timer's work. The buttons are refreshed on each tick, the summary only after a change.
  void Look() {
    const bool running = m_station.AnyRunning();
    m_start->setEnabled(Selected() && m_station.Rows()[*Selected()].phase != Phase::Running);
    m_cancel->setEnabled(Selected() && m_station.Rows()[*Selected()].phase == Phase::Running);
    // The second half of a refused close: the last upgrade has ended, so this time closeEvent()
    // accepts.
    if (m_closing && !running) {
      m_closing = false;
      close();
      return;
    }
    // While closing, the summary keeps saying that the window is waiting.
    if (!m_dirty || m_closing) return;
    m_dirty = false;
    const std::vector<Finished>& finished = m_station.FinishedUpgrades();
    if (finished.empty()) return;
    int complete = 0;
    // Adds 1 for each Complete. Ends that are merely shown in green do not count: Complete,
    // Complete and UpToDate give 2 of 3.
    for (const Finished& upgrade : finished) complete += upgrade.verdict == Verdict::Complete;
    const int status = m_station.ExitStatus(0);
    // UTF-8 throughout: the string table's texts converted, the rows' as they are.
    std::string text = platform::Format(platform::Latin1ToUtf8(platform::LoadString(res::IDS_STATION_COUNTS)),
                                        {complete, static_cast<int>(finished.size())});
    // Upgrades still running could change the exit status, so it is shown only when none is left.
    if (!running) {
      text += "  " + platform::Format(platform::Latin1ToUtf8(platform::LoadString(res::IDS_CONSOLE_EXIT_STATUS)),
                                      {status, SummaryText(m_station, status)});
    }
    m_summary->setText(Utf8(text));
  }

  Station& m_station;
  RowsModel m_model;
  QTableView* m_table = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  QPlainTextEdit* m_log = nullptr;
  QLabel* m_summary = nullptr;
  // The log text now in m_log, in the row's UTF-8, kept so that ShowLog() can compare without
  // converting the widget's text back.
  std::string m_shownLog;
  // Set by any row's change, cleared by Look() when it takes up the summary.
  bool m_dirty = false;
  // A close was asked for while upgrades were running; Look() finishes it.
  bool m_closing = false;
};

// Points to a dialog on RunStationWindow()'s stack, so it is set only while that dialog's event
// loop runs.
StationDialog* g_window = nullptr;

}  // namespace

bool StationWindowAvailable() { return true; }

int RunStationWindow(Station& station, bool watch) {
  StationDialog dialog(station, watch);
  // Rows that were there before the window have no RowAdded() of their own to come, so they are
  // announced here, which also ticks them.
  for (std::size_t row = 0; row < station.Rows().size(); ++row) dialog.Model().RowAdded(row);
  station.SetObserver(&dialog.Model());
  g_window = &dialog;
  // After SetObserver(), so that the news watching brings finds the model listening.
  if (watch) station.SetWatching(true);
  dialog.exec();
  g_window = nullptr;
  // The model is part of the dialog, which is destroyed on return, while the station lives on: it
  // must not keep the pointer.
  station.SetObserver(nullptr);
  return station.ExitStatus(0);
}

// Does nothing when no window is open. With upgrades running it only begins the close; the window
// stays until they have ended.
void RequestStationWindowClose() {
  if (g_window) g_window->RequestClose();
}

}  // namespace station
