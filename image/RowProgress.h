// How many rows of a picture a writer has finished (top row first), for a
// reader on another thread that follows it row by row.
#pragma once

#include <atomic>
#include <climits>
#include <functional>

namespace lumora {

class TRowProgress {
public:
    // The writer: rows 0 .. rows − 1 are final (rows never goes down).
    void Done(int rows) {
        // Waking the reader costs a system call: only when it waits for these.
        // Both sides store, then load the other's value, in one total order:
        // either the writer sees what the reader wants or the reader sees
        // the rows.
        rows_.store(rows);
        if (rows >= wanted_.load()) rows_.notify_all();
    }
    // The writer stops before finishing: a waiting reader gives up.
    void Abandon() {
        rows_.store(-1);
        rows_.notify_all();
    }
    // The reader: blocks until at least rows are final; returns how many
    // are, or −1 once the writer has abandoned the picture.
    int WaitFor(int rows) {
        wanted_.store(rows);
        int now = rows_.load();
        while (now >= 0 && now < rows) {
            rows_.wait(now);
            now = rows_.load();
        }
        return now;
    }

    // A writer whose rows depend on nothing else of the picture it writes
    // may hand them over instead of reporting them: runRows(rows, write)
    // has write(y0, y1) called for every row 0 .. rows − 1 exactly once (on
    // any thread, in any order) and returns once all are written. Unset, the
    // writer writes its rows itself, top row first, and reports them.
    std::function<void(int rows, const std::function<void(int y0, int y1)>& write)> runRows;

private:
    std::atomic<int> rows_{0};
    std::atomic<int> wanted_{INT_MAX};
};

} // namespace lumora
