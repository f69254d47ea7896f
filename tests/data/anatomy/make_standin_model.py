# SPDX-License-Identifier: LicenseRef-Quor
# Writes standin-seg.onnx: a stand-in for the segmentation network whose answer
# the tests can choose through the input. Two 1 x 1 convolutions: class score
# k = 83 k x - k^2 / 2 of the middle slice's value x, so the winning class is
# round(83 x); part score p = 5 p y - p^2 / 2 of the next slice's value y, so the
# winning part is round(5 y). Run: /usr/bin/python3 make_standin_model.py
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

w_probs = np.zeros((84, 3, 1, 1), np.float32)
b_probs = np.zeros(84, np.float32)
for k in range(84):
    w_probs[k, 1, 0, 0] = 83.0 * k
    b_probs[k] = -0.5 * k * k
w_parts = np.zeros((6, 3, 1, 1), np.float32)
b_parts = np.zeros(6, np.float32)
for p in range(6):
    w_parts[p, 2, 0, 0] = 5.0 * p
    b_parts[p] = -0.5 * p * p

graph = helper.make_graph(
    [helper.make_node("Conv", ["slices", "w_probs", "b_probs"], ["probs"], kernel_shape=[1, 1]),
     helper.make_node("Conv", ["slices", "w_parts", "b_parts"], ["parts"], kernel_shape=[1, 1])],
    "standin",
    [helper.make_tensor_value_info("slices", TensorProto.FLOAT, [1, 3, 256, 256])],
    [helper.make_tensor_value_info("probs", TensorProto.FLOAT, [1, 84, 256, 256]),
     helper.make_tensor_value_info("parts", TensorProto.FLOAT, [1, 6, 256, 256])],
    [numpy_helper.from_array(w_probs, "w_probs"), numpy_helper.from_array(b_probs, "b_probs"),
     numpy_helper.from_array(w_parts, "w_parts"), numpy_helper.from_array(b_parts, "b_parts")])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
onnx.checker.check_model(model)
onnx.save(model, "standin-seg.onnx")
