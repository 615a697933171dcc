// Timing of the frames in the window: each frame's delay shown under its thumbnail, "Set delay…"
// for the selected frames, "Speed…", "Reverse" and "Ping-pong" for the ticked ones.
#include <QPainter>

#include "app/frm_vantrel.h"
#include "imaging/frames/frame_timing.h"

namespace vantrel::app {

int TFrmVantrel::DelayOf(int index) const {
  const FrameTag* t = FrameStrip->TagOf(index);
  const int setting = std::clamp(SpinEditDelayTime->Value(), kMinDelayMs, kMaxDelayMs);
  return t ? EffectiveDelayMs(t->OwnDelayMs, t->SourceDelayMs, setting) : setting;
}

QString TFrmVantrel::DelayCaption(int index) const { return Msg("MS_Msg_16").arg(DelayOf(index)); }

// The frames "Set delay…" acts on: the selected ones, else the one under the mouse.
std::vector<int> TFrmVantrel::DelayTargets() const {
  std::vector<int> targets = FrameStrip->SelectedIndexes();
  const int under = PM_SetDelay->Tag();
  if (targets.empty() && under >= 0 && under < FrameStrip->Count()) targets.push_back(under);
  return targets;
}

void TFrmVantrel::PM_SetDelayClick() {
  if (busy_ != TBusy::None) return;
  const std::vector<int> targets = DelayTargets();
  if (targets.empty()) return;
  double ms = DelayOf(targets.front());
  if (!prompts_->AskNumber(this, Msg("MS_Msg_14"), PM_SetDelay->text().remove(QLatin1Char('&')), ms, kMinDelayMs,
                           kMaxDelayMs, 0, ms))
    return;
  RememberList();
  for (int i : targets)
    if (FrameTag* t = FrameStrip->TagOf(i)) t->OwnDelayMs = std::clamp(RoundHalfEven(ms), kMinDelayMs, kMaxDelayMs);
  TimingChanged();
}

void TFrmVantrel::PM_SpeedClick() {
  if (busy_ != TBusy::None || CountChecked() == 0) return;
  double speed = 1;
  if (!prompts_->AskNumber(this, Msg("MS_Msg_15"), PM_Speed->text().remove(QLatin1Char('&')), speed, kMinSpeed,
                           kMaxSpeed, 2, speed))
    return;
  RememberList();
  for (int i = 0; i < FrameStrip->Count(); ++i)
    if (FrameTag* t = FrameStrip->TagOf(i); t && t->Checked == 1) t->OwnDelayMs = ScaledDelayMs(DelayOf(i), speed);
  TimingChanged();
}

void TFrmVantrel::PM_ReverseClick() {
  if (busy_ != TBusy::None || CountChecked() < 2) return;
  RememberList();
  ReorderList(ReverseCheckedOrder(CheckedFlags()));
}

void TFrmVantrel::PM_PingPongClick() {
  if (busy_ != TBusy::None || CountChecked() < 3) return;
  RememberList();
  ReorderList(PingPongOrder(CheckedFlags()));
}

std::vector<bool> TFrmVantrel::CheckedFlags() const {
  std::vector<bool> checked;
  for (int i = 0; i < FrameStrip->Count(); ++i) checked.push_back(IsChecked(i));
  return checked;
}

// Rebuilds the list from the old indices in `order` (an index may come twice: a copy).
void TFrmVantrel::ReorderList(const std::vector<int>& order) {
  const std::vector<TListEntry> before = ListEntries();
  std::vector<TListEntry> after;
  after.reserve(order.size());
  for (int i : order)
    if (i >= 0 && size_t(i) < before.size()) after.push_back(before[size_t(i)]);
  SetList(after);
  FrameListChanged();
}

void TFrmVantrel::TimingChanged() {
  FrameStrip->viewport()->update();
  FrameListChanged();
}

// Under the caption's right end: the frame's delay.
void TFrmVantrel::DrawDelay(QPainter& p, int index, const QRect& cell) {
  QFont small = font();
  small.setPixelSize(std::max(8, small.pixelSize() - 1));
  p.setFont(small);
  const FrameTag* t = FrameStrip->TagOf(index);
  p.setPen(t && t->OwnDelayMs ? QColor(0x02, 0x7F, 0xBA) : QColor(0x70, 0x70, 0x70));
  const QString caption = DelayCaption(index);
  const QRect text = cell.adjusted(2, 2, -4, 0);
  // A light backing keeps the text readable on any picture.
  QRect backing = p.fontMetrics().boundingRect(text, Qt::AlignRight | Qt::AlignTop, caption).adjusted(-3, 0, 2, 1);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(backing, QColor(255, 255, 255, 215));
  p.drawText(text, Qt::AlignRight | Qt::AlignTop, caption);
}

}  // namespace vantrel::app
