#pragma once

#include <QObject>

// Whether a long command is running, so that the window shows the busy pointer and the commands that
// must wait (removing file-list entries) can tell. Commands nest: the pointer shows from the first
// begin() until the matching last end(). User-interface thread.
class BusyPointer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isBusy() const { return m_depth > 0; }
    void begin();
    void end();

    // Shows the busy pointer for the lifetime of one command.
    class Scope {
    public:
        explicit Scope(BusyPointer& pointer) : m_pointer(pointer) { m_pointer.begin(); }
        ~Scope() { m_pointer.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusyPointer& m_pointer;
    };

signals:
    // The pointer changed between busy and not busy.
    void changed(bool busy);

private:
    int m_depth = 0;
};
