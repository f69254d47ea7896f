// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewLibrary.h"
