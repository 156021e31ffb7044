/*
 * Picks what the collapsed strip shows, with attention first. A waiting request makes the cat
 * NeedsYou and the mark Attention, whatever else holds.
 */
#include "app/notch/notch_status.h"

#include "app/model/choices.h"

namespace vesh::notch {

CatMood catMood(bool needsAttention, int firstStatus) {
  if (needsAttention) return CatMood::NeedsYou;
  // A firstStatus of -1, meaning no session, falls through to Idle, as does any status other than
  // Working.
  if (firstStatus == int(app::SessionStatus::Working)) return CatMood::Working;
  return CatMood::Idle;
}

StatusMark statusMark(bool needsAttention, bool playing, bool muted) {
  if (needsAttention) return StatusMark::Attention;
  if (playing) return StatusMark::Waveform;
  if (muted) return StatusMark::Muted;
  return StatusMark::None;
}

}  // namespace vesh::notch
