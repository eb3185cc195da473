// Scene objects: the static or key-animated mesh objects a scene places (buildings, props, doors,
// platforms). The class itself stands in objects/base3d.h with the rest of the tree; its operations
// and its instances (made, loaded, cloned, replaced and removed here, kept in ScnObjectList of
// objects/objtype.h) live in world/scnobject.cpp.
//
// Packed angles: the first word holds the angle about x in bits 0-11 and the angle about y in bits
// 12-23, the second word the angle about z in bits 0-11; the other bits are kept.
#pragma once

#include "objects/base3d.h"

inline constexpr float ScnObjectRange = 1000.0f;

struct NztMesh;

// A new scene object on the mesh (its collision copied), added to the list and registered.
NztScnObject* CreateScnObject(NztMesh* mesh);
void RemoveScnObjectAt(uint32_t index, bool shrink);
void RemoveScnObject(NztScnObject* object);
// Every scene object, released last first, and the list freed.
void RemoveAllScnObjects();
// Makes room for `more` objects to come at the capacity their creation would leave (a level's
// objects, made one after another, then copy the list once rather than once for every ten).
void ReserveScnObjects(uint32_t more);

// Loading instances; each answers the new instance or null.
NztScnObject* GetScnObjectType(const char* typeName);
NztScnObject* LoadScnObjectType(uint32_t typeIndex, uint32_t number);
// A model for a preview window (the image panel): the mesh "OBJECTS/<name>.QVo" on a scene object
// outside the type table, in no instance list and no registry, so that no world pass, scene load or
// shutdown sweep ever sees it. Its owner frees it, once, with DeleteCollideObject.
NztScnObject* CreateScnObjectFromFile(const char* name);

// A new instance of the object's type placed and set like it; null for an object of no type.
NztScnObject* CloneScnObject(NztScnObject* object);
// The replacement takes the old object's place, id and records; the old one is removed.
void ReplaceScnObject(NztScnObject* old, NztScnObject* replacement);

// Installs the scene objects as kind 4 of the event records' lookups (objects/objlookup.h); start-up.
void InstallSceneObjectKind();
