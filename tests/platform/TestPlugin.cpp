// SPDX-License-Identifier: LicenseRef-Quor
// The plugin the plugin-loading tests open: one entry point with a known answer.

extern "C" __attribute__((visibility("default"))) int quor_test_plugin_answer()
{
    return 42;
}
