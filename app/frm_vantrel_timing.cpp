// Timing of the frames in the window: each frame's delay shown under its thumbnail, "Set delay…"
// for the selected frames, "Speed…", "Reverse" and "Ping-pong" for the ticked ones.
#include <QPainter>

#include "app/frm_vantrel.h"
#include "imaging/frames/frame_timing.h"

namespace vantrel::app {

int TFrmVantrel::DelayOf(int index) const {
  return frames_.DelayOf(index, std::clamp(SpinEditDelayTime->Value(), kMinDelayMs, kMaxDelayMs));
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
  frames_.SetOwnDelay(targets, std::clamp(RoundHalfEven(ms), kMinDelayMs, kMaxDelayMs));
  TimingChanged();
}

void TFrmVantrel::PM_SpeedClick() {
  if (busy_ != TBusy::None || CountChecked() == 0) return;
  double speed = 1;
  if (!prompts_->AskNumber(this, Msg("MS_Msg_15"), PM_Speed->text().remove(QLatin1Char('&')), speed, kMinSpeed,
                           kMaxSpeed, 2, speed))
    return;
  RememberList();
  for (int i = 0; i < frames_.Count(); ++i)
    if (IsChecked(i)) frames_[i].OwnDelayMs = ScaledDelayMs(DelayOf(i), speed);
  TimingChanged();
}

void TFrmVantrel::PM_ReverseClick() {
  if (busy_ != TBusy::None || CountChecked() < 2) return;
  RememberList();
  frames_.ReverseChecked();
  TimingChanged();
}

void TFrmVantrel::PM_PingPongClick() {
  if (busy_ != TBusy::None || CountChecked() < 3) return;
  RememberList();
  frames_.PingPongChecked();
  TimingChanged();
}

// The delays or the order of the frames changed.
void TFrmVantrel::TimingChanged() {
  FramesChanged();
  FrameListChanged();
}

// Under the caption's right end: the frame's delay.
void TFrmVantrel::DrawDelay(QPainter& p, int index, const QRect& cell) {
  QFont small = font();
  small.setPixelSize(std::max(8, small.pixelSize() - 1));
  p.setFont(small);
  p.setPen(frames_[index].OwnDelayMs ? QColor(0x02, 0x7F, 0xBA) : QColor(0x70, 0x70, 0x70));
  const QString caption = DelayCaption(index);
  const QRect text = cell.adjusted(2, 2, -4, 0);
  // A light backing keeps the text readable on any picture.
  QRect backing = p.fontMetrics().boundingRect(text, Qt::AlignRight | Qt::AlignTop, caption).adjusted(-3, 0, 2, 1);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(backing, QColor(255, 255, 255, 215));
  p.drawText(text, Qt::AlignRight | Qt::AlignTop, caption);
}

}  // namespace vantrel::app
