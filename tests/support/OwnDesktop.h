#pragma once
// An X server of a given size on a free display, with openbox managing its
// windows, for the window tests that need a screen size of their own: the
// window manager can be stopped and let go on, and the windows on the
// server are read as the server has them.
#include <QList>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kivtest {

class TOwnDesktop {
public:
    ~TOwnDesktop();
    // False (with the reason in Failure) when the server or the window
    // manager does not come up.
    bool Start(QSize size);
    const QString& Display() const { return FDisplay; }
    QRect Screen() const { return QRect(QPoint(0, 0), FSize); }
    const QString& Failure() const { return FFailure; }
    // Stops the window manager once it is idle; Resume lets it go on.
    void Hold();
    void Resume();
    // Empty while the window manager runs; else how it ended and what it
    // printed (for failure messages).
    QString ManagerEnded();
    // An X client program run against this display (what it prints).
    QString X(const QString& program, QStringList arguments) const;

    // A top-level window as the server shows it: its client area, the
    // window manager's frame around it (none when not framed) and its name.
    struct TWindow {
        QString Name;
        QRect Client;
        QMargins Frame;
        bool Viewable = false;
        QRect Outer() const { return Client.marginsAdded(Frame); }
        bool operator==(const TWindow& o) const
        {
            return Name == o.Name && Client == o.Client && Frame == o.Frame && Viewable == o.Viewable;
        }
    };
    // The windows whose names hold Part, whether mapped or not.
    QList<TWindow> Windows(const QString& part) const;

private:
    // The window manager sleeps (waits for events) and used no processor
    // time since the last look.
    bool Idle();
    bool Fail(const QString& why);

    QProcess FServer, FManager;
    QString FDisplay, FFailure, FLastStat;
    QSize FSize;
    bool FHeld = false;
};

} // namespace kivtest
