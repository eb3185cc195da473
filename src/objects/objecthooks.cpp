/*
 * Defines the global hook table, every entry null until one is installed.
 */
#include "objects/objecthooks.h"

ObjectHooks ObjectServices = {};
