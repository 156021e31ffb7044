#include "app/model/audio_player.h"

#include "app/platform/log.h"

#include <QAudioOutput>
#include <QAudioDevice>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace vesh::app {

struct AudioPlayer::Clip {
  QBuffer buffer;
  QAudioOutput output;
  QMediaPlayer player;  // declared last: gone before the output and the bytes it reads
};

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() {
  if (clip_) clip_->player.disconnect(this);
  dropClip();
}

void AudioPlayer::play(const QByteArray& mp3) {
  ++generation_;
  const quint64 generation = generation_;
  dropClip();
  if (mp3.isEmpty()) {
    qCCritical(lcEngine, "could not play audio: %s", "the clip is empty");
    finish(Ending::Failed);
    return;
  }
  if (!hasOutput()) {
    qCCritical(lcEngine, "could not play audio: %s", "no audio output is available");
    finish(Ending::NoOutput);
    return;
  }

  clip_ = std::make_unique<Clip>();
  Clip& clip = *clip_;
  clip.buffer.setData(mp3);
  clip.buffer.open(QIODevice::ReadOnly);
  clip.output.setVolume(volume_);
  clip.player.setAudioOutput(&clip.output);
  connect(&clip.player, &QMediaPlayer::mediaStatusChanged, this, [this, generation](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) {
      if (generation == generation_ && clip_)
        qCCritical(lcEngine, "could not play audio: %s",
                   qUtf8Printable(clip_->player.errorString().isEmpty() ? QStringLiteral("invalid media")
                                                                        : clip_->player.errorString()));
      end(generation, Ending::Failed);
    } else if (status == QMediaPlayer::EndOfMedia) {
      end(generation, Ending::Played);
    }
  });
  connect(&clip.player, &QMediaPlayer::errorOccurred, this,
          [this, generation](QMediaPlayer::Error error, const QString& message) {
            if (error == QMediaPlayer::NoError) return;
            if (generation == generation_ && clip_)
              qCCritical(lcEngine, "could not play audio: %s", qUtf8Printable(message));
            end(generation, Ending::Failed);
          });
  clip.player.setSourceDevice(&clip.buffer, QUrl(QStringLiteral("mem:a.mp3")));
  if (generation != generation_ || !clip_) return;  // failed while loading
  clip.player.play();
}

void AudioPlayer::stop() {
  if (!clip_) return;
  end(generation_, Ending::Stopped);
}

void AudioPlayer::setLoadedVolume(float volume) {
  if (clip_) clip_->output.setVolume(volume);
}

void AudioPlayer::end(quint64 generation, Ending ending) {
  if (generation != generation_ || !clip_) return;
  dropClip();
  finish(ending);
}

// A dropped clip falls silent at once; its objects go on the next turn of the
// event loop, since the drop may happen inside one of its player's signals.
// Its pipeline is torn down here, while the player is whole: Qt 6.4's
// GStreamer player crashes when the decoder drops its pads during the
// player's own destruction.
void AudioPlayer::dropClip() {
  if (!clip_) return;
  clip_->player.disconnect(this);
  clip_->player.stop();
  clip_->player.setSource(QUrl());
  std::shared_ptr<Clip> old(clip_.release());
  QTimer::singleShot(0, this, [old] {});
}

void AudioPlayer::finish(Ending ending) {
  lastEnding_ = ending;
  if (onFinished) onFinished();
}

bool AudioPlayer::hasOutput() {
  return !QMediaDevices::audioOutputs().isEmpty() || qEnvironmentVariable("VESH_AUDIO_SILENT_OUTPUT") == u"1";
}

}  // namespace vesh::app
