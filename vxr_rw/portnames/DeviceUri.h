// Device URIs of USB printers, percent-encoded byte for byte as CUPS encodes
// them, so that the port library and the CUPS queue of a printer agree on its
// URI (and so on its port name).
#pragma once

#include <string>
#include <string_view>

namespace vxr {

// The URI "usb://" + manufacturer + "/" + model + options, encoded as CUPS's
// httpAssembleURIf(HTTP_URI_CODING_ALL, uri, size, "usb", NULL, manufacturer,
// 0, "/%s%s", model, options) encodes it into a large enough buffer: each
// text ends at its first zero byte; in the manufacturer '%', blanks, control
// characters, bytes above 127 and "#/:<>?@[\]^`{|} are written as %XX; a
// manufacturer that reads as an IPv6 address goes in brackets as it is (one
// with a zone, "%", as "[v1." ... "]" with "+" for the "%"); model and options
// get '%', blanks, control characters and bytes above 127 encoded. Empty when
// "/" + model + options takes 1024 bytes or more, which CUPS refuses.
std::string AssembleUsbUri(std::string_view manufacturer, std::string_view model,
                           std::string_view options);

}  // namespace vxr
