#pragma once

#include "Platform/View.hpp"

#include <optional>
#include <vector>

namespace Platform {

// Views and a window that keep their state in memory: the host runs on them without a display,
// and tests read back what the host did to its views.
class HeadlessView : public virtual View {
public:
    explicit HeadlessView(Size size = {});
    ~HeadlessView() override;

    Size size() const override { return size_; }
    bool isHidden() const override { return hidden_; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, std::chrono::milliseconds duration) override;
    void setBackgroundColor(Color color) override { backgroundColor_ = color; }
    void addSubview(View& child) override;
    void sendSubviewToBack(View& child) override;
    void removeFromSuperview() override;
    void becomeFirstResponder() override { ++focusRequests_; }
    void suppressLongPresses(std::chrono::milliseconds minimumDuration, double) override {
        longPressSuppression_ = minimumDuration;
    }

    const std::vector<HeadlessView*>& subviews() const { return subviews_; }
    HeadlessView* superview() const { return superview_; }
    Color backgroundColor() const { return backgroundColor_; }
    // The last animation asked for: its target and duration; the alpha reaches the target when
    // the duration has passed on the main loop.
    std::optional<double> animationTarget() const { return animationTarget_; }
    std::chrono::milliseconds animationDuration() const { return animationDuration_; }
    int focusRequests() const { return focusRequests_; }
    std::optional<std::chrono::milliseconds> longPressSuppression() const {
        return longPressSuppression_;
    }

private:
    Size size_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    Color backgroundColor_;
    std::vector<HeadlessView*> subviews_;
    HeadlessView* superview_ = nullptr;
    std::optional<double> animationTarget_;
    std::chrono::milliseconds animationDuration_{0};
    int focusRequests_ = 0;
    std::optional<std::chrono::milliseconds> longPressSuppression_;
    // Pending animation steps hold this weakly, so a view destroyed mid-fade is left alone.
    std::shared_ptr<unsigned> animationGeneration_ = std::make_shared<unsigned>(0);
};

class HeadlessWindow : public Window {
public:
    void setContentView(View& view) override { contentView_ = &view; }
    void makeKeyAndVisible() override { visible_ = true; }

    View* contentView() const { return contentView_; }
    bool isVisible() const { return visible_; }

private:
    View* contentView_ = nullptr;
    bool visible_ = false;
};

class HeadlessViewFactory : public ViewFactory {
public:
    std::unique_ptr<View> createView(Size size) override;
    std::unique_ptr<Window> createWindow(Size size) override;
};

} // namespace Platform
