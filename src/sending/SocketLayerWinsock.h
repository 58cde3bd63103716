// The socket layer over Winsock 2, loaded at run time.
#pragma once

#include <memory>

#include "sending/SocketLayer.h"

namespace vesk {

// A Winsock layer over the named library, which is loaded when the layer starts.
std::unique_ptr<TSocketLayer> MakeWinsockSocketLayer(const wchar_t* library);

}  // namespace vesk
