#pragma once

#include <QAudioBuffer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>

class QAudioDecoder;
class QMediaPlayer;
class QTimer;

namespace raravu_rarive {

// The decoded audio of what a media player plays, buffer by buffer, as the player reaches
// it. Qt 6.4 offers no way to capture a player's own decoded audio, so a second decoder
// reads the same file a little ahead of the player (the decoder pauses itself while its
// few buffers are not taken) and each buffer is handed on once the player's position has
// passed its start. Only local files are tapped.
class BufferTap : public QObject {
    Q_OBJECT
public:
    // Follows `player` (its source, playback state and position) until either is destroyed.
    explicit BufferTap(QMediaPlayer* player, QObject* parent = nullptr);
    ~BufferTap() override;

signals:
    void audioBufferReceived(const QAudioBuffer& buffer);

private:
    void restart();
    void on_source_changed(const QUrl& source);
    void on_playback_state(int state);
    void pump();

    // QMediaPlayer's destructor cuts every connection before QObject's destroyed signal, so the
    // tap is never told that its player went; a guarded pointer is, and a query of a deleted
    // player would reach a pipeline that is gone.
    QPointer<QMediaPlayer> player_;
    QAudioDecoder* decoder_;
    QTimer* timer_;
    QUrl file_;
    std::deque<QAudioBuffer> ahead_;
    qint64 last_handed_us_ = -1;
};

}  // namespace raravu_rarive
