<!DOCTYPE html>
<html>
<body>
<?php echo "Hallo"; ?>
</body>
</html>
