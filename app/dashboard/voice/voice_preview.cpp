#include "app/dashboard/voice/voice_preview.h"

#include "app/dashboard/voice/time_stretch.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vesh::dashboard {
namespace {
// The decoder's output: mono floats, enough for a voice.
constexpr int kStretchRate = 24000;
}  // namespace

struct VoicePreview::Clip {
  double rate = 1.0;
  QBuffer source;  // the sample as stored
  QList<float> decoded;
  QAudioDecoder decoder;
  QBuffer buffer;  // what the player reads
  QAudioOutput output;
  QMediaPlayer player;  // last: gone before the output and the bytes it reads
};

VoicePreview::VoicePreview(QObject* parent) : QObject(parent), samples_(&app::voiceSample) {}

VoicePreview::~VoicePreview() { dropClip(); }

double VoicePreview::rate() const { return clip_ ? clip_->rate : 1.0; }

QByteArray VoicePreview::playerAudio() const { return clip_ ? clip_->buffer.data() : QByteArray(); }

void VoicePreview::play(int voice, double speed, double volume) {
  stop();
  const auto known = app::narratorVoiceFrom(app::rawValue(static_cast<app::NarratorVoice>(voice)));
  if (!known || !samples_) return;
  const std::optional<QByteArray> sample = samples_(*known);
  if (!sample || sample->isEmpty()) return;

  // The page's ranges, whatever the caller passes.
  speed = std::isfinite(speed) ? std::clamp(speed, 0.7, 1.2) : 1.0;
  volume = std::isfinite(volume) ? std::clamp(volume, 0.1, 1.0) : 1.0;

  clip_ = std::make_unique<Clip>();
  Clip& clip = *clip_;
  clip.rate = speed;
  clip.output.setVolume(static_cast<float>(volume));
  clip.player.setAudioOutput(&clip.output);
  Clip* current = &clip;
  // The end of the sample, or a file the decoder refuses: idle again, with
  // the player kept until the next play or stop.
  auto ended = [this, current] {
    if (clip_.get() == current) setIsPlaying(false);
  };
  connect(&clip.player, &QMediaPlayer::mediaStatusChanged, this, [ended](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) ended();
  }, Qt::QueuedConnection);
  connect(&clip.player, &QMediaPlayer::errorOccurred, this, [ended](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError) ended();
  }, Qt::QueuedConnection);

  if (std::abs(speed - 1.0) < 1e-6) {
    start(*sample, QStringLiteral("mem:sample.mp3"));
    return;
  }
  // Another speed: the sample is decoded, stretched and played as it comes
  // out; the preview counts as playing from the press.
  clip.source.setData(*sample);
  clip.source.open(QIODevice::ReadOnly);
  QAudioFormat format;
  format.setSampleRate(kStretchRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Float);
  clip.decoder.setAudioFormat(format);
  connect(&clip.decoder, &QAudioDecoder::bufferReady, this, [current] {
    const QAudioBuffer buffer = current->decoder.read();
    if (!buffer.isValid() || buffer.format().sampleFormat() != QAudioFormat::Float) return;
    const int channels = std::max(1, buffer.format().channelCount());
    const float* data = buffer.constData<float>();
    for (qsizetype frame = 0; frame < buffer.frameCount(); ++frame) current->decoded.append(data[frame * channels]);
  });
  connect(&clip.decoder, &QAudioDecoder::finished, this, [this, current, ended] {
    if (clip_.get() != current) return;
    if (current->decoded.isEmpty()) return ended();
    start(monoWav(stretchTime(current->decoded, kStretchRate, current->rate), kStretchRate),
          QStringLiteral("mem:sample.wav"));
  }, Qt::QueuedConnection);
  connect(&clip.decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [ended] { ended(); },
          Qt::QueuedConnection);
  clip.decoder.setSourceDevice(&clip.source);
  clip.decoder.start();
  setIsPlaying(true);
}

void VoicePreview::start(const QByteArray& audio, const QString& name) {
  Clip& clip = *clip_;
  clip.buffer.setData(audio);
  clip.buffer.open(QIODevice::ReadOnly);
  clip.player.setSourceDevice(&clip.buffer, QUrl(name));
  if (clip.player.error() != QMediaPlayer::NoError) return setIsPlaying(false);
  clip.player.play();
  setIsPlaying(clip.player.error() == QMediaPlayer::NoError);
}

void VoicePreview::stop() {
  dropClip();
  setIsPlaying(false);
}

void VoicePreview::setIsPlaying(bool value) {
  if (isPlaying_ == value) return;
  isPlaying_ = value;
  emit isPlayingChanged();
}

// As with the spoken updates' player: the pipeline is torn down while the
// player is whole, and the objects go on the next turn of the event loop.
void VoicePreview::dropClip() {
  if (!clip_) return;
  clip_->player.disconnect(this);
  clip_->decoder.disconnect(this);
  clip_->decoder.stop();
  clip_->player.stop();
  clip_->player.setSource(QUrl());
  std::shared_ptr<Clip> old(clip_.release());
  QTimer::singleShot(0, [old] {});
}

}  // namespace vesh::dashboard
