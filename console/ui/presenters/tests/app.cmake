# The console's shell: the main window's and menus' decisions, and the launch and termination
# orders with the real settings and plug-ins (declared in their own folder, so they count as tests).
add_subdirectory(app)
