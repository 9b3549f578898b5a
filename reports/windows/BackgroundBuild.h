#pragma once
// Run a long build on a connection of its own in a worker thread while the
// window waits (its event loop keeps running, so the progress shows). The
// step gets the worker's connection and a progress function that is safe to
// call from the worker; progress reaches `onProgress` in the window's thread.
#include "Sql.h"
#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace BackgroundBuild {

using Step = std::function<void(QSqlDatabase db, const std::function<void(int)>& progress)>;

// Returns the failure, or nothing when the step ran to its end. A failure to
// open the connection is a failure like any other.
std::optional<DbError> run(const Step& step, const std::function<void(int)>& onProgress = {});

}
