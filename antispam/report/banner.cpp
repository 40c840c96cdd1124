/*
 * Keeps one process-wide text behind a mutex; readers get a copy, so a later change cannot alter
 * what they hold.
 */
#include "antispam/report/banner.h"

#include <mutex>

namespace skorvel {

namespace {

std::mutex banner_lock;
std::string banner_text = "Skorvel x.x.x";

}  // namespace

std::string Banner() {
    std::lock_guard<std::mutex> hold(banner_lock);
    return banner_text;
}

void SetBanner(const std::string& text) {
    std::lock_guard<std::mutex> hold(banner_lock);
    banner_text = text;
}

}  // namespace skorvel
