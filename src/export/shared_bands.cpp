/*
 * Holds a sliding window of a sheet's row bands for two readers under one mutex. Band and Done
 * record how far each reader has got in passed_, and Pass drops from the front every band both
 * have passed, then wakes any waiters. GrabNext runs only on the grabbing reader's calls: it waits
 * until fewer than kHeldBands are held, then grabs with the lock released so the waiting reader
 * keeps reading. Feed keeps grabbing after the grabbing reader's own encode ends.
 */
#include "export/shared_bands.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "image/pixmap.h"

namespace glyphgrid {

namespace {

// Passing kAll marks a reader finished; the min in Pass then leaves the other reader's position.
constexpr int32_t kAll = std::numeric_limits<int32_t>::max();

}  // namespace

SharedBands::SharedBands(int32_t height, int32_t bandRows, Grab grab)
    : height_(height), bandRows_(std::max(bandRows, 1)), grab_(std::move(grab)) {}

SharedBands::SharedBands(std::shared_ptr<TPixmap> whole)
    : height_(whole->height), bandRows_(std::max(whole->height, 1)) {
    bands_.push_back(std::move(whole));
    grabbed_ = 1;
}

std::shared_ptr<TPixmap> SharedBands::Band(int reader, int32_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Pass(reader, index);
    if (reader == kGrabbing) {
        while (index >= grabbed_) GrabNext(lock);
    } else {
        changed_.wait(lock, [&] { return index < grabbed_ || abandoned_; });
        if (index >= grabbed_) throw std::runtime_error("the sheet's grab was abandoned");
    }
    // The offset is in range: Pass has just kept first_ at most this reader's index.
    return bands_[static_cast<size_t>(index - first_)];
}

void SharedBands::Done(int reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    Pass(reader, kAll);
}

void SharedBands::Feed() {
    std::unique_lock<std::mutex> lock(mutex_);
    Pass(kGrabbing, kAll);
    // Widened so grabbed_ * bandRows_ cannot overflow; height 100 in bands of 30 grabs four bands,
    // the last of min(30, 100 - 90) = 10 rows.
    while (passed_[kWaiting] != kAll && static_cast<int64_t>(grabbed_) * bandRows_ < height_) {
        GrabNext(lock);
    }
}

void SharedBands::Abandon() {
    std::unique_lock<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

void SharedBands::Pass(int reader, int32_t index) {
    passed_[reader] = std::max(passed_[reader], index);
    const int32_t done = std::min(passed_[kGrabbing], passed_[kWaiting]);
    while (first_ < done && !bands_.empty()) {
        bands_.pop_front();
        ++first_;
    }
    changed_.notify_all();
}

// Grabs the next band once fewer than kHeldBands are held (or the waiting reader is done),
// with the lock let go meanwhile.
void SharedBands::GrabNext(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock,
                  [&] { return grabbed_ - first_ < kHeldBands || passed_[kWaiting] == kAll; });
    const int32_t y = grabbed_ * bandRows_;
    lock.unlock();
    std::shared_ptr<TPixmap> band = grab_(y, std::min(bandRows_, height_ - y));
    lock.lock();
    bands_.push_back(std::move(band));
    ++grabbed_;
    // A band the readers have both passed already (the waiting one is done) goes at once.
    Pass(kGrabbing, passed_[kGrabbing]);
}

}  // namespace glyphgrid
