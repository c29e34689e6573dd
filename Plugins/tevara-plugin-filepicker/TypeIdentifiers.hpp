#pragma once

#include <optional>
#include <string>
#include <vector>

// Pages name document types by uniform type identifiers ("com.adobe.pdf"); the desktop's file
// dialogs filter by MIME type. The MIME types the identifiers stand for, without repeats, in
// order: none at all when one of them admits every file ("public.data", "public.item",
// "public.content"). A text that is a MIME type already ("image/png", "image/*") stands for
// itself; an unknown identifier stands for nothing. Letter case does not matter.
std::optional<std::vector<std::string>>
mimeTypesForTypeIdentifiers(const std::vector<std::string>& identifiers);
