#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/Accessibility.h"
#include "desktop/AnnouncePacer.h"
#include "desktop/Unit1.h"

namespace tapmint {
namespace {

TEST(Accessibility, TheSliderIsNamedByItsLabelAndTheOthersByTheirTexts) {
  const FormDesign& design = Form1Design();
  EXPECT_EQ(AccessibleName(design, ControlId::TrackBar1), "自动点击频率：");
  EXPECT_EQ(AccessibleName(design, ControlId::Button1), "确 定");
  EXPECT_EQ(AccessibleName(design, ControlId::Label3), "次/秒");
}

TEST(Accessibility, TheSliderValueCarriesTheUnit) {
  EXPECT_EQ(SliderValueText(Form1Design(), 40), "40 次/秒");
  EXPECT_EQ(SliderValueText(Form1Design(), 100), "100 次/秒");
  FormDesign unitless = Form1Design();
  unitless.trackBar.unitLabel.reset();
  EXPECT_EQ(SliderValueText(unitless, 10), "10");
}

// Windows names the trackbar after the static just before it, and walks Tab in z-order.
TEST(Accessibility, CreationOrderPutsTheLabelJustBeforeTheSliderAndKeepsTheTabOrder) {
  const std::vector<const ControlDesign*> order = CreationOrder(Form1Design());
  ASSERT_EQ(order.size(), Form1Design().controls.size());
  std::vector<ControlId> ids;
  for (const ControlDesign* control : order) ids.push_back(control->id);
  const auto slider = std::find(ids.begin(), ids.end(), ControlId::TrackBar1);
  ASSERT_NE(slider, ids.begin());
  EXPECT_EQ(*(slider - 1), ControlId::Label2);

  std::vector<ControlId> tabStops;
  for (const ControlDesign* control : order) {
    if (control->tabOrder >= 0) tabStops.push_back(control->id);
  }
  EXPECT_EQ(tabStops, (std::vector<ControlId>{ControlId::TrackBar1, ControlId::Button1}));
  for (const ControlDesign& control : Form1Design().controls) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), control.id), 1);
  }
}

// A run changes the title every 16 ms or so; assistive technology hears of it at most every
// 250 ms, and of the last title always.
TEST(Accessibility, TitleChangesAreToldAtMostFourTimesASecondAndTheLastAlways) {
  using std::chrono::milliseconds;
  AnnouncePacer pacer;
  const AnnouncePacer::Clock::time_point start{};
  EXPECT_EQ(pacer.Changed(start), milliseconds(0));                       // the first at once
  EXPECT_EQ(pacer.Changed(start + milliseconds(16)), milliseconds(234));  // held
  EXPECT_EQ(pacer.Changed(start + milliseconds(32)), std::nullopt);       // the wait tells it
  pacer.WaitOver(start + milliseconds(250));
  EXPECT_EQ(pacer.Changed(start + milliseconds(300)), milliseconds(200));
  pacer.WaitOver(start + milliseconds(500));
  EXPECT_EQ(pacer.Changed(start + milliseconds(2000)), milliseconds(0));  // after a pause, at once
}

}  // namespace
}  // namespace tapmint
