// Every text of the three page templates fits its rectangle with the dialog
// units of the pages' font, at 100 %, 150 % and 200 % desktop scaling (the
// font gets more pixels; the dialog units grow with it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>

#include "platform/qt/native.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

using namespace platform;

namespace {

// The pixels a control needs beside its text: a check box's indicator and
// spacing, a push button's frame and margins.
int Extra(ControlKind kind) {
  QStyle* style = QApplication::style();
  if (kind == ControlKind::CheckBox) {
    return style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  }
  if (kind == ControlKind::Button) return 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
  return 0;
}

TEST(LabelFitTest, EveryTemplateTextFitsItsRectangleAtThreeScales) {
  for (const double scale : {1.0, 1.5, 2.0}) {
    for (const int id : {res::IDD_INTRO, res::IDD_ANALYZER, res::IDD_UPGRADE}) {
      const DialogTemplate* dialog = FindDialogTemplate(id);
      ASSERT_NE(dialog, nullptr);
      QFont font = DialogFont(dialog->fontPoints);
      font.setPointSizeF(font.pointSizeF() * scale);
      const DialogBaseUnits base = BaseUnitsOf(font);
      const QFontMetrics metrics(font);
      for (const ControlTemplate& control : dialog->controls) {
        if (control.kind != ControlKind::Static && control.kind != ControlKind::CheckBox &&
            control.kind != ControlKind::Button) {
          continue;
        }
        const QString text = ToQt(control.text ? control.text : "").remove(QLatin1Char('&'));
        const QRect rect = DialogUnitsToPixels(base, control.x, control.y, control.cx, control.cy);
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", template " << id << ", \"" << text.toStdString()
                                        << "\" in " << rect.width() << "x" << rect.height() << " px");
        const int width = rect.width() - Extra(control.kind);
        if (rect.height() < 2 * metrics.lineSpacing()) {
          // One line: the whole text side by side.
          EXPECT_LE(metrics.horizontalAdvance(text), width);
          EXPECT_LE(metrics.height(), rect.height());
        } else {
          // Several lines: the wrapped text's height.
          const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
          EXPECT_LE(needed.height(), rect.height());
        }
      }
    }
  }
}

}  // namespace
