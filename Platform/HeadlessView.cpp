/*
 * Keeps the view tree and its alpha in memory, and holds the process-wide view factory. Parent and
 * child refer to each other by raw pointers without ownership, and adding, removing and destroying
 * keep both sides in step. An animation has no intermediate steps: one delayed task sets the final
 * alpha.
 */
#include "HeadlessView.hpp"

#include "Platform/MainLoop.hpp"

#include <algorithm>

namespace Platform {

HeadlessView::HeadlessView(Size size) : size_(size) {}

HeadlessView::~HeadlessView() {
    removeFromSuperview();
    // Children may outlive their parent; clearing the link keeps them from reaching into it later.
    for (HeadlessView* child : subviews_)
        child->superview_ = nullptr;
}

void HeadlessView::setAlpha(double alpha) {
    ++*animationGeneration_; // a direct change ends any running animation
    alpha_ = alpha;
}

void HeadlessView::animateAlpha(double alpha, std::chrono::milliseconds duration) {
    const unsigned generation = ++*animationGeneration_;
    animationTarget_ = alpha;
    animationDuration_ = duration;
    std::weak_ptr<unsigned> current = animationGeneration_;
    MainLoop::postDelayed(duration, [this, current, generation, alpha] {
        // The lock shows whether the view still exists, and only then may its members be touched.
        // After two calls with generations 1 and 2, the first task finds 2 and does nothing.
        const auto live = current.lock();
        if (live && *live == generation)
            alpha_ = alpha;
    });
}

void HeadlessView::addSubview(View& child) {
    auto& headless = dynamic_cast<HeadlessView&>(child);
    // Detaching first also prevents duplicates: adding a present child again moves it to the end.
    headless.removeFromSuperview();
    headless.superview_ = this;
    subviews_.push_back(&headless);
}

void HeadlessView::sendSubviewToBack(View& child) {
    auto found = std::find(subviews_.begin(), subviews_.end(), &child);
    // The other children keep their order: A, B, C with C sent back becomes C, A, B. A view that
    // is not a child is ignored.
    if (found != subviews_.end())
        std::rotate(subviews_.begin(), found, found + 1);
}

void HeadlessView::removeFromSuperview() {
    if (!superview_)
        return;
    std::erase(superview_->subviews_, this);
    superview_ = nullptr;
}

std::unique_ptr<View> HeadlessViewFactory::createView(Size size) {
    return std::make_unique<HeadlessView>(size);
}

std::unique_ptr<Window> HeadlessViewFactory::createWindow(Size) {
    return std::make_unique<HeadlessWindow>();
}

namespace {
std::shared_ptr<ViewFactory>& currentFactory() {
    // Created on first use, so the headless factory serves until setCurrent replaces it.
    static std::shared_ptr<ViewFactory> factory = std::make_shared<HeadlessViewFactory>();
    return factory;
}
} // namespace

ViewFactory& ViewFactory::current() {
    return *currentFactory();
}

void ViewFactory::setCurrent(std::shared_ptr<ViewFactory> factory) {
    currentFactory() = std::move(factory);
}

} // namespace Platform
