// A program that links only the user's shared object, not the library.
extern "C" int korvel_plugin_run();

int main() { return korvel_plugin_run(); }
