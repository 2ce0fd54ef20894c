/*
 * Shows the records in a modal window: a table that can be sorted and filtered, the log of the
 * selected record below it, and a button that exports the visible rows as CSV. Sorting moves the
 * rows, so each cell carries the index of its record, and both the log view and the export go
 * through that index. The filter hides rows and removes none. The handlers refer to the caller's
 * records and to local widgets, which works because the function does not return before the dialog
 * closes.
 */
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "history/export.h"
#include "history/window.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace history {
namespace {

QString Text(int id) { return QString::fromLatin1(platform::LoadString(id).c_str()); }
// The size is passed along, so a NUL inside the text does not cut it short.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Sorts a column by what its cells mean: dates and durations by their
// values, not their texts.
class Cell : public QTableWidgetItem {
 public:
  Cell(const QString& text, qint64 key) : QTableWidgetItem(text), m_key(key) {}
  // Compares keys as soon as one of the two cells has a key other than 0; columns without keys
  // have 0 in both cells and sort by their text.
  bool operator<(const QTableWidgetItem& other) const override {
    const auto* cell = dynamic_cast<const Cell*>(&other);
    if (cell && (m_key != 0 || cell->m_key != 0)) return m_key < cell->m_key;
    return QTableWidgetItem::operator<(other);
  }

 private:
  qint64 m_key;
};

// Positions in what TableCells returns: date, tester, before and after, outcome, duration. They
// have to follow a change of that order.
constexpr int kDateColumn = 0;
constexpr int kDurationColumn = 4;

}  // namespace

void ShowHistoryWindow(const std::vector<Record>& records, const std::string& path) {
  QDialog dialog;
  dialog.setWindowTitle(QString::fromLatin1(
      platform::Format(platform::LoadString(res::IDS_HISTWND_TITLE), {static_cast<int>(records.size())}).c_str()));
  dialog.resize(900, 560);
  auto* layout = new QVBoxLayout(&dialog);
  auto* filterRow = new QHBoxLayout;
  auto* filter = new QLineEdit(&dialog);
  filterRow->addWidget(new QLabel(Text(res::IDS_HISTWND_FILTER), &dialog));
  filterRow->addWidget(filter);
  layout->addLayout(filterRow);

  const std::vector<std::string> headings = TableHeadings();
  auto* table = new QTableWidget(static_cast<int>(records.size()), static_cast<int>(headings.size()), &dialog);
  QStringList labels;
  for (const std::string& heading : headings) labels << QString::fromLatin1(heading.c_str());
  table->setHorizontalHeaderLabels(labels);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  for (int row = 0; row < static_cast<int>(records.size()); ++row) {
    const Record& record = records[static_cast<std::size_t>(row)];
    const std::vector<std::string> cells = TableCells(record);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      qint64 key = 0;
      // The record's number stands in for the date: the cell's text is a local date made for
      // reading, not for sorting.
      if (column == kDateColumn) key = record.id;
      // One is added so that a run of 0 ms gets the key 1 and is still compared by number; 0 means
      // "no key" to Cell.
      if (column == kDurationColumn) key = RunMilliseconds(record) + 1;
      auto* cell = new Cell(Utf8(cells[static_cast<std::size_t>(column)]), key);
      // Which record the row shows, whatever the sorting made of the rows.
      cell->setData(Qt::UserRole, row);
      table->setItem(row, column, cell);
    }
  }
  // Turned on after the table is filled: with sorting on, setItem could move the row at once, and
  // the next cells of the record would land in another row.
  table->setSortingEnabled(true);
  table->sortByColumn(kDateColumn, Qt::DescendingOrder);
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);

  auto* log = new QPlainTextEdit(&dialog);
  log->setReadOnly(true);
  log->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* logArea = new QWidget(&dialog);
  auto* logLayout = new QVBoxLayout(logArea);
  logLayout->setContentsMargins(0, 0, 0, 0);
  logLayout->addWidget(new QLabel(Text(res::IDS_HISTWND_LOG), logArea));
  logLayout->addWidget(log);
  auto* splitter = new QSplitter(Qt::Vertical, &dialog);
  splitter->addWidget(table);
  splitter->addWidget(logArea);
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  auto* exportButton = new QPushButton(Text(res::IDS_HISTWND_EXPORT), &dialog);
  auto* close = new QPushButton(Text(res::IDS_HISTWND_CLOSE), &dialog);
  buttons->addWidget(exportButton);
  // Which file the window shows.
  buttons->addWidget(new QLabel(QString::fromLocal8Bit(path.c_str()), &dialog), 1);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // Runs at each change of the selection; clearing the log covers the case that no row is
  // selected.
  QObject::connect(table, &QTableWidget::itemSelectionChanged, [&] {
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty()) {
      log->clear();
      return;
    }
    const int index = selected.first()->data(Qt::UserRole).toInt();
    log->setPlainText(Utf8(records[static_cast<std::size_t>(index)].log));
  });
  // A row stays visible when one of its cells contains the text, in upper or lower case; an empty
  // text shows all rows. The log is not searched.
  QObject::connect(filter, &QLineEdit::textChanged, [&](const QString& text) {
    for (int row = 0; row < table->rowCount(); ++row) {
      bool match = text.isEmpty();
      for (int column = 0; column < table->columnCount() && !match; ++column) {
        match = table->item(row, column)->text().contains(text, Qt::CaseInsensitive);
      }
      table->setRowHidden(row, !match);
    }
  });
  QObject::connect(exportButton, &QPushButton::clicked, [&] {
    const QString file = QFileDialog::getSaveFileName(&dialog, Text(res::IDS_HISTWND_EXPORT_TITLE), "history.csv",
                                                      Text(res::IDS_HISTWND_CSV_FILES));
    if (file.isEmpty()) return;
    // What the filter shows, in the order shown.
    std::vector<Record> shown;
    for (int row = 0; row < table->rowCount(); ++row) {
      if (!table->isRowHidden(row)) {
        shown.push_back(records[static_cast<std::size_t>(table->item(row, 0)->data(Qt::UserRole).toInt())]);
      }
    }
    const std::string csv = Csv(shown);
    // Opened without the Text flag, so that the CR LF line ends from Csv reach the file unchanged
    // on each platform. A write that takes fewer bytes than the whole text counts as a failure.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size())) {
      QMessageBox::warning(&dialog, dialog.windowTitle(),
                           QString::fromLatin1(platform::Format(platform::LoadString(res::IDS_HISTWND_EXPORT_FAILED),
                                                                {file.toStdString(), out.errorString().toStdString()})
                                                   .c_str()));
    }
  });
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Comes after the handlers are connected, so that this first selection already fills the log
  // view. After the sort above, row 0 is the record with the highest number.
  if (table->rowCount() > 0) table->selectRow(0);
  dialog.exec();
}

}  // namespace history
