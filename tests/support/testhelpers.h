#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace qf::test {

// Runs action on the next modal dialog once it is up, from the event loop,
// so a test can answer a real dialog that the code under test opens.
void whenModal(std::function<void(QWidget *)> action);

// A file's whole content, or "<unreadable>".
QByteArray contentOf(const QString &path);
bool putFile(const QString &path, const QByteArray &bytes);

} // namespace qf::test
