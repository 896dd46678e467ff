// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's look on the default display: our style sheet and icons from the resource,
// and the brand palette in the variant (light or dark) libadwaita's style manager is in, swapped
// in one go when that changes. Call once libadwaita is initialised; a second call does nothing.
namespace brivane {

class AppStyle {
public:
    static void install();
};

}  // namespace brivane
