// A tiny shared module that carries a version block embedded by kesmo_version_resource().
extern "C" int version_test_module_answer() {
    return 42;
}
