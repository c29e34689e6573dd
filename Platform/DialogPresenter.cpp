/*
 * Keeps the installed presenter in a function-local static; current() returns a shared owner, so a
 * replaced presenter lives until its callers let go.
 */
#include "DialogPresenter.hpp"

namespace Platform {

namespace {
std::shared_ptr<DialogPresenter>& currentPresenter() {
    static std::shared_ptr<DialogPresenter> presenter;
    return presenter;
}
} // namespace

std::shared_ptr<DialogPresenter> DialogPresenter::current() {
    return currentPresenter();
}

void DialogPresenter::setCurrent(std::shared_ptr<DialogPresenter> presenter) {
    currentPresenter() = std::move(presenter);
}

} // namespace Platform
