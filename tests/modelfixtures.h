#ifndef GLSLPAD_MODELFIXTURES_H
#define GLSLPAD_MODELFIXTURES_H

// Small model files written by the tests.

#include <QByteArray>
#include <QList>

namespace modelfixtures {

// An axis-aligned box of six quads, edges `size` long around `centre`, with texture coordinates.
inline QByteArray boxObj(float size, float cx, float cy, float cz)
{
    QByteArray text;
    const float h = size / 2;
    for (int corner = 0; corner < 8; ++corner) {
        text += "v " + QByteArray::number(cx + ((corner & 1) ? h : -h)) + ' '
            + QByteArray::number(cy + ((corner & 2) ? h : -h)) + ' '
            + QByteArray::number(cz + ((corner & 4) ? h : -h)) + '\n';
    }
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    const char* const faces[] = {"1 3 4 2", "5 6 8 7", "1 2 6 5", "3 7 8 4", "1 5 7 3", "2 4 8 6"};
    for (const char* face : faces) {
        const QList<QByteArray> corners = QByteArray(face).split(' ');
        text += "f";
        for (int i = 0; i < 4; ++i)
            text += ' ' + corners[i] + '/' + QByteArray::number(i + 1);
        text += '\n';
    }
    return text;
}

// An ASCII PLY triangle list; `colours` adds a red, green, blue vertex colour set.
inline QByteArray plyTriangle(bool colours)
{
    QByteArray text = "ply\nformat ascii 1.0\nelement vertex 3\n"
                      "property float x\nproperty float y\nproperty float z\n";
    if (colours)
        text += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    text += "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    text += colours ? "0 0 0 255 0 0\n4 0 0 0 255 0\n0 2 0 0 0 255\n" : "0 0 0\n4 0 0\n0 2 0\n";
    return text + "3 0 1 2\n";
}

// A Collada scene of one triangle placed twice by two nodes, the second moved 10 along x and
// turned a quarter round z.
inline QByteArray colladaTwoNodes()
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri"><mesh>
      <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#pa" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="s">
      <node id="a"><instance_geometry url="#tri"/></node>
      <node id="b"><matrix>0 -1 0 10  1 0 0 0  0 0 1 0  0 0 0 1</matrix><instance_geometry url="#tri"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// A glTF scene whose one buffer names a file that is not there.
inline QByteArray gltfWithLostBuffer()
{
    return R"({"asset":{"version":"2.0"},"buffers":[{"uri":"lost.bin","byteLength":36}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
           R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],)"
           R"("scenes":[{"nodes":[0]}],"scene":0})";
}

} // namespace modelfixtures

#endif
