#pragma once

// What the sound benchmarks share: generated tone files and waits that keep the event loop running.

#include <QByteArray>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <cmath>

// A 16-bit WAV file of interleaved little-endian samples.
inline void write_wav(const QString& path, const QByteArray& data, int rate, int channels) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    file.write("RIFF");
    out << quint32(36 + data.size());
    file.write("WAVEfmt ");
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(rate) << quint32(rate * 2 * channels)
        << quint16(2 * channels) << quint16(16);
    file.write("data");
    out << quint32(data.size());
    file.write(data);
}

// A mono 16-bit WAV file of a sine at a quarter of full scale.
inline void write_tone(const QString& path, double seconds, double frequency, int rate) {
    const int frames = int(seconds * rate);
    QByteArray data(frames * 2, '\0');
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(std::lround(0.25 * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
        data[2 * i] = char(sample & 0xff);
        data[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    write_wav(path, data, rate, 1);
}

inline void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
