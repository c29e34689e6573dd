/*
 * Chooses the toast class from the host's dynamic type; the host is only inspected here, not
 * handed to the toast.
 */
#include "ToastView.hpp"

#include "Platform/GtkToastView.hpp"
#include "Platform/HeadlessToastView.hpp"

namespace Platform {

std::unique_ptr<ToastView> ToastView::create(View& host, ToastAppearance appearance) {
    if (dynamic_cast<GtkWidgetView*>(&host))
        return std::make_unique<GtkToastView>(std::move(appearance));
    return std::make_unique<HeadlessToastView>(std::move(appearance));
}

} // namespace Platform
