#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtMath>

// Short mp3 files made at test time: a tone written as a WAV file and encoded by "lame".
namespace TestAudio {

inline QByteArray toneWav(int seconds, int hz = 440)
{
    const int rate = 8000;
    const int samples = seconds * rate;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i)
        out << qint16(8000 * qSin(2 * M_PI * hz * i / rate));
    return data;
}

// Writes an mp3 of the given length to path (folders are created); false when it failed.
inline bool makeMp3(const QString &path, int seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString wav = path + QStringLiteral(".wav");
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly) || file.write(toneWav(seconds)) < 0)
        return false;
    file.close();
    const int rc = QProcess::execute(QStringLiteral("lame"),
                                     {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"),
                                      QStringLiteral("-b"), QStringLiteral("16"), wav, path});
    QFile::remove(wav);
    return rc == 0 && QFileInfo(path).size() > 0;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Quiet engines for test runs: the null audio output, no log.
inline void useSilentEngine()
{
    qputenv("AURELO_VLC_ARGS", "--aout=adummy --quiet");
}

} // namespace TestAudio
